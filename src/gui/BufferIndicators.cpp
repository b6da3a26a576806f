/*
 * Lays out and paints three horizontal bars that picture an LED buffer. Each bar's resize() turns
 * the bound integers into rectangles, draw() paints from them, and update() compares the integers
 * with copies of the last ones and renews what depends on them. The size bar's rectangles do not
 * depend on the buffer size, so its update() renews only the text. Size and segment bars share one
 * gradient program and the caller's hue phase; the split bar uses plain rectangles and passes a
 * null phase.
 */
#include "gui/BufferIndicators.h"

#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "ui/AssetTexture.h"

#include "fw/GlDraw.h"
#include "fw/GlslProg.h"
#include "fw/GlState.h"
#include "fw/Log.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace ks {

namespace {

const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
const ColorA chipBacking(0.159f, 0.159f, 0.159f, 1.0f);
constexpr float textSize = 13.0f;
constexpr float barTop = 22.0f;
constexpr float labelledHeight = 45.0f;

// The gradient program, made at its first use in each GL context and kept until exit.
gl::GlslProgRef gradientProgram()
{
    static gl::GlslProgRef program;
    static unsigned epoch = 0;
    static bool tried = false;
    // A failed build counts as a try too, so it is logged once per GL context and not attempted
    // again at every draw. A new epoch means a new context, in which the old program is of no use.
    if (tried && epoch == gl::getContextEpoch())
        return program;
    tried = true;
    epoch = gl::getContextEpoch();
    // Dropped before the build: if createFromAssets() throws, callers get null and not the program
    // of the former context.
    program.reset();
    try {
        program = gl::GlslProg::createFromAssets("default.vert", "bufferIndicator.frag");
    } catch (const std::exception& e) {
        // Without it the bars stay empty; texts and chips still show.
        KS_LOG_E("buffer indicator shader not built: " << e.what());
    }
    return program;
}

AssetTexture& chipTexture()
{
    static AssetTexture texture("rqChip.png");
    return texture;
}

void drawLabel(const std::string& text, float x, float baseline)
{
    Draw::text(text, vec2(x, baseline), white, 0, textSize);
}

} // namespace

// ---- common ----

BufferIndicator::BufferIndicator(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, const Format& format,
                                 float* huePhase_)
    : UiComponent(parentRect_, clipRect_, offset_, format.align, format.verticalAlign),
      width(format.width),
      huePhase(huePhase_)
{
    dirty = true;
    enabled = true;
}

BufferIndicator::~BufferIndicator() = default;

void BufferIndicator::mouseMove(fw::MouseEvent& event)
{
    if (!isVisible())
        return;
    const bool over = contains(rect, vec2(event.getPos()));
    if (over != hovered)
        dirty = true;
    hovered = over;
}

void BufferIndicator::mouseDrag(fw::MouseEvent& event)
{
    mouseMove(event);
}

void BufferIndicator::advanceHue()
{
    if (!hovered || !huePhase)
        return;
    *huePhase += 0.005f;
    // One subtraction is enough, as the step is far below 1: 0.998 becomes 1.003 and then 0.003.
    if (*huePhase >= 1.0f)
        *huePhase -= 1.0f;
    dirty = true;
}

void BufferIndicator::placeBar(vec2 at)
{
    // Reads rect, so the resize() methods call it after updatePosition().
    barRect = Rectf(0.0f, 0.0f, width, barHeight).getOffset(rect.getUpperLeft() + at);
}

void BufferIndicator::drawGradient(const Rectf& area, float hueOffset, float scale)
{
    // What the batch holds lies under the bar.
    Draw::flush();
    const auto program = gradientProgram();
    if (!program || area.getWidth() <= 0.0f)
        return;
    gl::ScopedMatrices matrices;
    gl::setModelMatrix(mat4(1.0f));
    gl::setViewMatrix(mat4(1.0f));
    gl::setProjectionMatrix(ViewStack::getMatrix());
    gl::ScopedGlslProg bind(program);
    program->uniform("iHueOffset", hueOffset);
    program->uniform("iScale", scale);
    // The horizontal coordinate runs from 0 to 1 over the area whatever its width, which is why a
    // segment narrower than the bar needs a scale of its own.
    gl::drawSolidRect(area, vec2(0.0f, 1.0f), vec2(1.0f, 0.0f));
}

// ---- the whole buffer ----

BufferSizeIndicator::BufferSizeIndicator(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, int& bufferSize_,
                                         float& huePhase_, const Format& format)
    : BufferIndicator(parentRect_, clipRect_, offset_, format, &huePhase_),
      bufferSize(&bufferSize_),
      lastBufferSize(bufferSize_),
      text("Resolution: " + std::to_string(bufferSize_))
{
    resize();
}

BufferSizeIndicator::~BufferSizeIndicator() = default;

void BufferSizeIndicator::resize()
{
    localRect = Rectf(0.0f, 0.0f, width, labelledHeight);
    updatePosition();
    placeBar(vec2(0.0f, barTop));
}

void BufferSizeIndicator::update()
{
    if (!isVisible())
        return;
    if (*bufferSize != lastBufferSize) {
        dirty = true;
        lastBufferSize = *bufferSize;
        text = "Resolution: " + std::to_string(lastBufferSize);
    }
    advanceHue();
}

void BufferSizeIndicator::draw()
{
    if (!isVisible())
        return;
    if (*bufferSize > 0)
        drawGradient(barRect, huePhase ? *huePhase : 0.0f, hueScale);
    drawLabel(text, rect.x1, rect.y1 + 10.0f);
    drawLabel("#1", rect.x1, rect.y2 - 3.0f);
    const std::string last = "#" + std::to_string(*bufferSize);
    drawLabel(last, rect.x2 - Draw::textWidth(last, textSize).x, rect.y2 - 3.0f);
}

// ---- side A and side B ----

const ColorA BufferAbIndicator::sideA(1.0f, 0.0f, 0.71f, 1.0f);
const ColorA BufferAbIndicator::sideB(0.0f, 0.63f, 1.0f, 1.0f);

BufferAbIndicator::BufferAbIndicator(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, int& bufferSize_,
                                     int& abPosition_, int& abType_, const Format& format)
    : BufferIndicator(parentRect_, clipRect_, offset_, format, nullptr),
      bufferSize(&bufferSize_),
      abPosition(&abPosition_),
      abType(&abType_),
      lastBufferSize(bufferSize_),
      lastAbPosition(abPosition_),
      lastAbType(abType_)
{
    resize();
}

BufferAbIndicator::~BufferAbIndicator() = default;

void BufferAbIndicator::resize()
{
    localRect = Rectf(0.0f, 0.0f, width, labelledHeight);
    updatePosition();
    placeBar(vec2(0.0f, barTop));
    parts.clear();
    const int n = *bufferSize;
    if (n <= 0)
        return;
    const float w = width;
    // Width of side A's share in every layout below. A width of 442, 100 LEDs and a position of 25
    // give 110.5; a position past the buffer counts as its end, and a negative one gives 0.
    const float e = std::clamp(static_cast<float>(std::min(n, *abPosition)) * (w / static_cast<float>(n)), 0.0f, w);
    const auto part = [&](float x1, float x2) { parts.emplace_back(x1, 0.0f, x2, barHeight); };
    switch (*abType) {
    case 0:
        part(0.0f, e);
        part(e, w);
        break;
    // B, A, B with A in the middle: 442 and 110.5 leave 165.75 on each side, so A runs from 165.75
    // to 276.25.
    case 1: {
        const float side = (w - e) / 2.0f;
        part(0.0f, side);
        part(side, side + e);
        part(side + e, w);
        break;
    }
    // A, B, A with A's share halved between the ends: 0 to 55.25 and 386.75 to 442.
    case 2:
        part(0.0f, e / 2.0f);
        part(e / 2.0f, w - e / 2.0f);
        part(w - e / 2.0f, w);
        break;
    // A, B, A, B: both halves of the bar are split alike, with A from 0 to 55.25 and from 221 to
    // 276.25.
    case 3:
        part(0.0f, e / 2.0f);
        part(e / 2.0f, w / 2.0f);
        part(w / 2.0f, w / 2.0f + e / 2.0f);
        part(w / 2.0f + e / 2.0f, w);
        break;
    default:
        break;
    }
}

void BufferAbIndicator::update()
{
    if (!isVisible())
        return;
    if (*bufferSize != lastBufferSize || *abPosition != lastAbPosition || *abType != lastAbType) {
        lastBufferSize = *bufferSize;
        lastAbPosition = *abPosition;
        lastAbType = *abType;
        resize();
        dirty = true;
    }
}

void BufferAbIndicator::draw()
{
    if (!isVisible())
        return;
    const ColorA colors[2] = {sideA, sideB};
    const char* names[2] = {"A", "B"};
    const int type = *abType;
    // The first part's colour follows the type: 0 and 2 begin with A, 1 with B. Type 3 is odd but
    // begins with A too, hence the exception.
    const int start = type == 3 ? 0 : type;
    for (size_t i = 0; i < parts.size(); ++i)
        Draw::rect(parts[i].getOffset(barRect.getUpperLeft()), colors[(static_cast<size_t>(start) + i) % 2]);
    const auto label = [&](const std::string& text, float x) {
        const float labelWidth = Draw::textWidth(text, textSize).x;
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires, when the text is wider than the bar.
        drawLabel(text, std::clamp(x, rect.x1, std::max(rect.x1, rect.x2 - labelWidth)), rect.y2 - 3.0f);
    };
    if (type == 0 || type == 3) {
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::string text = names[(static_cast<size_t>(start) + i) % 2];
            const float labelWidth = Draw::textWidth(text, textSize).x;
            label(text, barRect.x1 + parts[i].x1 + (parts[i].getWidth() - labelWidth) / 2.0f);
        }
    } else if ((type == 1 || type == 2) && parts.size() == 3) {
        // The letters mark the parts' edges, not their middles: the outer pair names the end
        // parts, the inner pair the middle one. Three parts are needed here, and an empty buffer
        // has none.
        const float positions[4] = {barRect.x1 + parts[0].x1, barRect.x1 + parts[1].x1, barRect.x1 + parts[2].x1,
                                    rect.x2};
        const char* texts1[4] = {"B", "A", "A", "B"};
        const char* texts2[4] = {"A", "B", "B", "A"};
        for (int i = 0; i < 4; ++i) {
            const std::string text = type == 1 ? texts1[i] : texts2[i];
            label(text, positions[i] - Draw::textWidth(text, textSize).x / 2.0f);
        }
    }
    drawLabel("AB type:", rect.x1, rect.y1 + 10.0f);
}

// ---- one segment ----

BufferSegmentIndicator::BufferSegmentIndicator(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, int& bufferSize_,
                                               int& from_, int& to_, int segmentIndex_, float& huePhase_,
                                               const Format& format)
    : BufferIndicator(parentRect_, clipRect_, offset_, format, &huePhase_),
      bufferSize(&bufferSize_),
      from(&from_),
      to(&to_),
      lastBufferSize(bufferSize_),
      lastFrom(from_),
      lastTo(to_),
      segmentIndex(segmentIndex_)
{
    resize();
}

BufferSegmentIndicator::~BufferSegmentIndicator() = default;

void BufferSegmentIndicator::resize()
{
    localRect = Rectf(0.0f, 0.0f, width, height);
    updatePosition();
    placeBar(vec2(0.0f, (height - barHeight) * 0.5f));
    const int n = *bufferSize;
    if (n > 0) {
        const float scale = width / static_cast<float>(n);
        // Both ends belong to the segment, hence the + 1: LEDs 10 to 19 of 100 on a bar of 442
        // make 44.2 wide, starting at 44.2. abs and min give a reversed segment the same place.
        segmentWidth = scale * static_cast<float>(std::abs(*to - *from) + 1);
        segmentX = scale * static_cast<float>(std::min(*from, *to));
        // An end outside the buffer stays on the bar.
        segmentX = std::clamp(segmentX, 0.0f, width);
        // Uses the clamped start: LEDs 90 to 109 of 100 start at 397.8 and would be 88.4 wide, of
        // which 44.2 fit.
        segmentWidth = std::clamp(segmentWidth, 0.0f, width - segmentX);
    } else {
        segmentWidth = 0.0f;
        segmentX = 0.0f;
    }
    segmentRect = Rectf(0.0f, 0.0f, segmentWidth, barHeight).getOffset(barRect.getUpperLeft() + vec2(segmentX, 0.0f));
    // The chip marks the segment's first LED, its `from` end.
    const float start = *from > *to ? segmentX + segmentWidth : segmentX;
    // Centres the square chip on that end and keeps it within the bar's width: with a height of
    // 18, a start of 44.2 puts its left edge at 35.2.
    const float chipLeft = std::clamp(start - height * 0.5f, 0.0f, std::max(0.0f, width - height));
    chipRect = Rectf(0.0f, 0.0f, height, height).getOffset(rect.getUpperLeft() + vec2(chipLeft, 0.0f));
}

void BufferSegmentIndicator::update()
{
    if (!isVisible())
        return;
    if (*bufferSize != lastBufferSize || *from != lastFrom || *to != lastTo) {
        lastBufferSize = *bufferSize;
        lastFrom = *from;
        lastTo = *to;
        resize();
        dirty = true;
    }
    advanceHue();
}

float BufferSegmentIndicator::segmentHueOffset() const
{
    // The segment's start is taken as a share of hueScale bar widths: 44.2 / (1.2 * 442) is about
    // 0.083, so a phase of 0.5 gives about 0.417.
    return (huePhase ? *huePhase : 0.0f) - segmentX / (hueScale * width);
}

float BufferSegmentIndicator::segmentHueScale() const
{
    // A tenth of the bar gets ten times the scale: 1.2 * 442 / 44.2 is 12. A segment without width
    // keeps the plain scale, which avoids a division by zero.
    return segmentWidth > 0.0f ? hueScale * width / segmentWidth : hueScale;
}

void BufferSegmentIndicator::draw()
{
    if (!isVisible())
        return;
    if (segmentWidth > 0.0f)
        drawGradient(segmentRect, segmentHueOffset(), segmentHueScale());
    if (segmentIndex == 0) {
        Draw::rect(Rectf(chipRect.x1 - 1.0f, chipRect.y1 - 1.0f, chipRect.x2 + 1.0f, chipRect.y2 + 1.0f), chipBacking);
        Draw::texture(chipTexture().get(), chipRect);
    }
}

} // namespace ks
