/*
 * Shows a message queue as a block of fading text rows. draw takes its texts from layoutTexts,
 * which gives positions and colours to the wrapped rows of buildLines; that one works on its own
 * copy of the queue's lines, so pushes from other threads do not disturb it. The line limit
 * applies twice: update counts whole messages, layoutTexts counts wrapped rows, so a long message
 * can hide older ones that are still queued.
 */
#include "gui/ConfigStatusIndicator.h"

#include "comm/ConfigMessageQueue.h"
#include "draw/Draw.h"
#include "utils/SerialUtils.h"

#include <algorithm>
#include <utility>

namespace ks {
namespace {

constexpr float fontSize = 13.0f;

} // namespace

ConfigStatusIndicator::ConfigStatusIndicator(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_,
                                             std::shared_ptr<ConfigMessageQueue> messages_, const Format& format)
    : UiComponent(parentRect_, clipRect_, offset_, format.align, format.verticalAlign),
      messages(std::move(messages_)), title(format.title), lineCount(format.lineCount),
      lineHeight(format.lineHeight), width(format.width), drawBackground(format.drawBackground),
      backgroundColor(format.backgroundColor)
{
    resize();
}

ConfigStatusIndicator::~ConfigStatusIndicator() = default;

ColorA ConfigStatusIndicator::kindColor(int kind)
{
    if (kind == 1)
        return ColorA(0.0f, 1.0f, 0.0f, 1.0f);
    if (kind == 2)
        return ColorA(1.0f, 0.0f, 0.0f, 1.0f);
    return ColorA(1.0f, 1.0f, 1.0f, 1.0f);
}

void ConfigStatusIndicator::resize()
{
    localRect = Rectf(0.0f, 0.0f, width, static_cast<float>(lineCount + 1) * lineHeight);
    updatePosition();
}

void ConfigStatusIndicator::update()
{
    if (!isVisible())
        return;
    // Without the clamp a negative lineCount would turn into a huge size_t and nothing would be
    // dropped; with it the queue is emptied.
    while (messages->size() > static_cast<size_t>(std::max(lineCount, 0)))
        messages->popFront();
}

bool ConfigStatusIndicator::newRender()
{
    // Returning here leaves the queue's own change mark untaken, so a message pushed meanwhile
    // causes one more render at the next call.
    if (dirty) {
        dirty = false;
        return true;
    }
    return messages->takeChanged();
}

std::vector<ConfigStatusIndicator::DisplayLine> ConfigStatusIndicator::buildLines() const
{
    const std::vector<ConfigMessageQueue::Line> lines = messages->getLines();
    std::vector<DisplayLine> result;
    // Messages are walked newest first and the pieces of one message are reversed too: an older
    // "c" and a newer message wrapped into "a " and "b " give "b ", "a ", "c".
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        std::vector<std::string> pieces;
        for (const std::string& piece : utils::split(line->text, "\r\n")) {
            // Only pieces narrower than the widget stay whole; wrapped lines end in a space, and a
            // word wider than the widget on its own is not broken.
            if (Draw::textWidth(piece, fontSize).x < width) {
                pieces.push_back(piece);
                continue;
            }
            std::string current;
            for (const std::string& word : utils::split(piece, " ")) {
                // The trailing space counts: at width 300, a line that would reach 310 with it is
                // closed and the word starts the next one.
                if (Draw::textWidth(current + word + " ", fontSize).x > width) {
                    pieces.push_back(current);
                    current.clear();
                }
                current += word + " ";
            }
            pieces.push_back(current);
        }
        for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece)
            result.push_back({*piece, line->kind});
    }
    return result;
}

std::vector<ConfigStatusIndicator::DrawnText> ConfigStatusIndicator::layoutTexts()
{
    std::vector<DrawnText> texts;
    if (!isVisible())
        return texts;
    if (messages->size() > 0) {
        const std::vector<DisplayLine> lines = buildLines();
        for (int i = 0; i < lineCount && i < static_cast<int>(lines.size()); ++i) {
            ColorA color = kindColor(lines[static_cast<size_t>(i)].kind);
            // Opacity falls linearly: five lines get 1.0, 0.84, 0.68, 0.52 and 0.36. With a
            // lineCount of 0 the loop does not run, so nothing is divided by it.
            color.a = static_cast<float>(i) * (-0.8f / static_cast<float>(lineCount)) + 1.0f;
            texts.push_back({lines[static_cast<size_t>(i)].text,
                             vec2(rect.x1 + 2.0f, rect.y2 - 5.0f - static_cast<float>(i) * lineHeight), color});
        }
    }
    // The title keeps its row even when fewer lines show: with five lines of 18 its baseline is 95
    // above the bottom edge.
    texts.push_back({title, vec2(rect.x1 + 2.0f, rect.y2 - 5.0f - static_cast<float>(lineCount) * lineHeight),
                     ColorA(1.0f, 1.0f, 1.0f, 1.0f)});
    return texts;
}

void ConfigStatusIndicator::draw()
{
    if (!isVisible())
        return;
    if (drawBackground)
        Draw::rect(rect, backgroundColor);
    for (const DrawnText& text : layoutTexts())
        if (!text.text.empty())
            Draw::text(text.text, text.baseline, text.color, 0, fontSize);
}

} // namespace ks
