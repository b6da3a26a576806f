/*
 * Lays out, draws and exports one time slice of several LED strips as a single texture. The layout
 * picks a common column time and the shortest period that holds the pattern, and then looks for
 * strips that repeat each other. Drawing gives every member its own band of rows, and export reads
 * the pixels back and may list only one repetition. Layout has to precede the framebuffer, since
 * it sets the size, and prepareExport has to precede getSurface.
 */
#include "elements/GroupedElement.h"

#include "draw/Draw.h"
#include "draw/DrawRealtime.h"
#include "draw/ViewStack.h"
#include "elements/RqSolidElement.h"
#include "props/DeviceConfig.h"
#include "utils/Fbo.h"

#include "fw/GlState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <set>
#include <stdexcept>

namespace ks {

namespace {

constexpr double kRatioTolerance = 0.001;

// How often a member's pattern plays within the slice, and whether the member is a solid colour.
struct Ratio {
    double passes;
    bool solid;
};

int64_t roundHalfAway(double v)
{
    return static_cast<int64_t>(std::round(v));
}

} // namespace

std::vector<GroupedElementRef> GroupedElement::createFromElements(const GroupedElementData& data, bool forExport)
{
    if (data.startTime == -1 || data.endTime == -1)
        throw std::runtime_error("Start time or end time not set for grouped element");
    // The whole slice is laid out first only to learn its texture width. With a limit of 4096, a
    // width of 10000 is cut into 4096, 4096 and 1808 columns.
    auto whole = std::make_shared<GroupedElement>(data.members, data.startTime, data.endTime, forExport);
    const int32_t width = whole->fboSize.x;
    if (width <= maxTextureSize)
        return {whole};

    std::vector<int32_t> widths(static_cast<size_t>(width / maxTextureSize), maxTextureSize);
    if (width % maxTextureSize != 0)
        widths.push_back(width % maxTextureSize);
    std::vector<GroupedElementRef> pieces;
    int32_t start = whole->startTime;
    for (int32_t w : widths) {
        // Truncated to whole milliseconds; the next piece starts exactly here, so there is neither
        // a gap nor an overlap.
        const auto end = start + static_cast<int32_t>(w * whole->columnTime / 1000.0);
        pieces.push_back(std::make_shared<GroupedElement>(data.members, start, end, forExport));
        start = end;
    }
    // Truncated ends can fall short of the slice, so the last piece is stretched to its end. Its
    // column count and column time came from the old end and must be computed again.
    auto& last = pieces.back();
    last->endTime = whole->endTime;
    last->computeLayout();
    return pieces;
}

// computeLayout comes last because it reads the times, the members and the export flag.
GroupedElement::GroupedElement(const std::vector<GroupMember>& members, int32_t start, int32_t end, bool forExport)
    : forExport(forExport), members(members)
{
    startTime = start;
    endTime = end;
    keepOrigSize = true;
    fboResize = true;
    dirty = true;
    templateElement = false;
    computeLayout();
}

// The copy shares the member elements and the read-back surface with the source through their
// pointers.
GroupedElement::GroupedElement(const GroupedElement& other)
    : AbstractElement(other), repeatLeds(other.repeatLeds), columns(other.columns), columnTime(other.columnTime),
      forExport(other.forExport), hasFps(other.hasFps), exportSurface(other.exportSurface), members(other.members)
{
}

GroupedElement::~GroupedElement() = default;

std::shared_ptr<AbstractElement> GroupedElement::clone() const
{
    auto copy = std::make_shared<GroupedElement>(*this);
    copy->fboResize = true;
    copy->dirty = true;
    copy->templateElement = false;
    return copy;
}

void GroupedElement::releaseLiveReferences()
{
    // An export copy needs only its read-back pixels and its layout, never the live members.
    for (auto& m : members)
        m.element.reset();
}

bool GroupedElement::isCompatible(const DeviceSegment& segment)
{
    return segment.hardware.hasHwType();
}

// --- layout ------------------------------------------------------------------------------------

void GroupedElement::computeLayout()
{
    // Collects the wanted column time and the pass count of each member, chooses one column time
    // for all, and then adjusts the column count so that a period is a whole number of columns. An
    // empty member adds its rows but has no say in the timing.
    hasFps = false;
    int32_t totalLeds = 0;
    std::vector<Ratio> ratios;
    std::set<double> candidates;
    const double length = static_cast<double>(getDuration()) * 1000.0;
    int withElement = 0;

    for (const auto& m : members) {
        const DeviceSegment& s = m.segment;
        totalLeds += s.resolution;
        const auto& e = m.element;
        if (!e)
            continue;
        ++withElement;
        if (e->hasFpsOverride())
            hasFps = true;
        if (e->isType(ElementType::RqSolid)) {
            const double candidate = s.hardware.clampMicroS(false, length, -1.0);
            candidates.insert(candidate);
            ratios.push_back({candidate > 0.0 ? length / candidate : 0.0, true});
        } else {
            const int32_t own = e->getDuration();
            // Scales the passes over the element's own duration down to the slice: 4 passes in
            // 2000 ms are 1 pass in a slice of 500 ms.
            const double passes = own > 0 ? e->calcScaleForLength(s) / own * getDuration() : 0.0;
            ratios.push_back({passes, false});
            candidates.insert(e->getScaleMicroSForMerge(s, forExport));
        }
    }

    // The set is ordered, so its first entry is the finest column time any member asks for.
    // Without candidates the former column time stays.
    double t = columnTime;
    if (!candidates.empty() && !members.empty())
        t = members.front().segment.hardware.clampMicroS(hasFps, *candidates.begin(), -1.0);
    // Rounding up and dividing again makes the columns fill the slice exactly: 100000 µs at 300 µs
    // is 333.3, so 334 columns of about 299.4 µs.
    const double x = t > 0.0 ? length / t : 1.0;
    columns = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(x)));
    columnTime = length / columns;
    int64_t period = columns;

    // Which pass counts describe the pattern: the first of only solids, else the non-solid ones.
    std::vector<double> considered;
    const bool allSolid = std::all_of(ratios.begin(), ratios.end(), [](const Ratio& r) { return r.solid; });
    for (const Ratio& r : ratios) {
        if (allSolid) {
            considered.push_back(r.passes);
            break;
        }
        if (!r.solid)
            considered.push_back(r.passes);
    }
    bool equal = !considered.empty();
    bool whole = !considered.empty();
    // Zero is neutral for gcd, so the first pass count is taken over as it is. Counts of 4 and 6
    // give 2: the slice consists of two identical halves.
    int64_t divisor = 0;
    for (double r : considered) {
        if (std::abs(r - considered.front()) > kRatioTolerance)
            equal = false;
        const double nearest = std::round(r);
        if (!(std::abs(r - nearest) < kRatioTolerance))
            whole = false;
        divisor = std::gcd(divisor, static_cast<int64_t>(nearest));
    }
    int64_t g = whole ? divisor : 1;
    // A single playing element sets the period alone, even with a fractional pass count, so the
    // common divisor is not needed.
    if (withElement == 1) {
        equal = !considered.empty();
        g = 1;
    }

    // All members share one pass count, so one pass is the period. With x = 333.3 and r = 2.5, n
    // is 133, the slice gets ceil(332.5) = 333 columns and the texture is 133 wide.
    if (equal && considered.front() > 0.0) {
        const double r = considered.front();
        const int64_t n = std::max<int64_t>(1, roundHalfAway(x / r));
        columns = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(static_cast<double>(n) * r)));
        columnTime = length / columns;
        period = n;
    }
    // Runs after the equal case and overrides it, making the column count an exact multiple of the
    // period: x = 333.3 and g = 2 give n = 167 and 334 columns.
    if (g >= 2) {
        const int64_t n = std::max<int64_t>(1, roundHalfAway(x / static_cast<double>(g)));
        columns = std::max<int32_t>(1, static_cast<int32_t>(g * n));
        columnTime = length / columns;
        period = n;
    }

    fboSize = ivec2(static_cast<int32_t>(period), totalLeds);
    detectRepeat();
}

void GroupedElement::detectRepeat()
{
    // Looks for the smallest shift i at which each member equals the one i places before it.
    // Strips playing A B A B match at i = 2, so one repetition is two strips long. Equal strip
    // lengths are required, since the result is counted as leds times i.
    repeatLeds = -1;
    const size_t count = members.size();
    if (count < 2 || !members.front().segment.hardware.isZpoiNot5or6())
        return;
    const int32_t leds = members.front().segment.resolution;
    for (const auto& m : members)
        if (m.segment.resolution != leds)
            return;

    auto matches = [](const GroupMember& earlier, const GroupMember& later) {
        if (earlier.segment.resolution != later.segment.resolution)
            return false;
        // Two strips that play nothing match; an empty one never matches a playing one.
        if (!earlier.element || !later.element)
            return !earlier.element && !later.element;
        return earlier.element->isEqual(later.element);
    };
    for (size_t i = 1; i < count; ++i) {
        bool repeats = true;
        for (size_t k = i; k < count && repeats; ++k)
            repeats = matches(members[k - i], members[k]);
        if (repeats) {
            repeatLeds = leds * static_cast<int32_t>(i);
            return;
        }
    }
}

// --- rendering ---------------------------------------------------------------------------------

void GroupedElement::renderTexture()
{
    if (fboResize || !fbo)
        recreateFbo();

    // Members render their own textures first, so that nothing of theirs runs while this target
    // is bound.
    std::vector<gl::TextureRef> textures(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        const auto& e = members[i].element;
        // Solid members are drawn from their colour below and need no texture.
        if (e && !e->isType(ElementType::RqSolid))
            textures[i] = e->getTextureForMerge(forExport);
    }

    const ivec2 size = fbo->getSize();
    // Flushed before target and view change, and again before they are restored, so that queued
    // draws land in the target they were meant for.
    DrawRealtime::flush();
    ViewStack::push(vec2(size), vec2(0.0f));
    {
        utils::ScopedFboDraw scope(fbo);
        gl::ScopedBlendKeepAlpha blend;
        Draw::clear(Color(0, 0, 0));
        const double duration = getDuration();
        int32_t rowStart = 0;
        for (size_t i = 0; i < members.size(); ++i) {
            const GroupMember& m = members[i];
            const int32_t leds = m.segment.resolution;
            const auto& e = m.element;
            if (e && duration > 0.0) {
                // Position in columns from the start of the slice, negative for an element that
                // began earlier. In a slice from 1000 to 1500 ms with 500 columns, an element from
                // 800 to 1800 ms spans -200 to 800, which keeps its pattern in phase.
                const double x1 = (e->startTime - startTime) * columns / duration;
                const double x2 = std::ceil(x1 + e->getDuration() * columns / duration);
                // Columns beyond the framebuffer's width fall outside the viewport.
                const Rectf rect(static_cast<float>(std::floor(x1)), static_cast<float>(rowStart),
                                 static_cast<float>(x2), static_cast<float>(rowStart + leds));
                if (auto solid = std::dynamic_pointer_cast<RqSolidElement>(e)) {
                    Draw::rect(rect, ColorA(solid->getDisplayColor(), 1.0f));
                } else if (textures[i]) {
                    // Repeats along time so that several passes fit one rectangle, and clamps
                    // across the LEDs so that the edge rows do not mix.
                    textures[i]->setWrap(GL_REPEAT, GL_CLAMP_TO_EDGE);
                    DrawRealtime::draw(textures[i], rect, forExport, false,
                                       static_cast<float>(e->calcScaleForLength(m.segment)),
                                       static_cast<float>(textures[i]->getWidth()), static_cast<float>(e->spacing),
                                       1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
                }
            }
            rowStart += leds;
        }
        DrawRealtime::flush();
        ViewStack::pop();
    }
    dirty = false;
}

gl::TextureRef GroupedElement::getTexture()
{
    if (fboResize || !fbo) {
        // The layout sets fboSize, so it must run before the framebuffer is made.
        computeLayout();
        recreateFbo();
    }
    if (dirty)
        renderTexture();
    return fbo->getColorTexture();
}

// --- export ------------------------------------------------------------------------------------

void GroupedElement::prepareExport(const DeviceSegment&)
{
    // Ensures that the framebuffer exists and is up to date before its pixels are read.
    getTexture();
    exportSurface = std::make_shared<Surface>(fbo->readPixels8u());
}

Surface GroupedElement::getSurface(const DeviceSegment&)
{
    return exportSurface ? *exportSurface : Surface();
}

std::shared_ptr<ElementData> GroupedElement::getExportData(const DeviceSegment& segment)
{
    auto data = AbstractElement::getExportData(segment);
    // Only the last repetition is listed, as the other rows hold the same picture: 120 rows with a
    // repetition of 40 give rows 80 to 119.
    if (repeatLeds != -1) {
        const int32_t height = fboSize.y;
        const IndexList list = buildIndexList({{height - repeatLeds, height - 1}});
        data->ledIndexes = list.indexMap;
        data->ledIndexBase = list.indexMapParam;
    }
    return data;
}

} // namespace ks
