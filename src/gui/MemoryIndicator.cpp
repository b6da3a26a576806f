/*
 * Polls the device's memory figures each frame and turns them into rectangles only when something
 * changed. `update` fetches the figures and compares them with the last ones, `rebuildBars`
 * computes the segments relative to the component, and `draw` shifts them to its place on screen.
 * A total of -1 stands for no device.
 */
#include "gui/MemoryIndicator.h"

#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "core/CursorState.h"
#include "draw/Draw.h"

#include <algorithm>
#include <utility>

namespace ks {

namespace {

constexpr float barHeight = 6.0f;
// Serves twice: as the number of banks that must be known and as the fewest sizes that give
// segments.
constexpr int minimumEntries = 4;
constexpr int smallestShownEntry = 256;
const ColorA unknownColor(0.442f, 0.442f, 0.458f, 1.0f);

} // namespace

MemoryIndicator::MemoryIndicator(Rectf& parentRect_, Rectf& clipRect_, const vec2& offset_,
                                 std::shared_ptr<DeviceList> deviceList_, const Settings& settings)
    : UiComponent(parentRect_, clipRect_, offset_, settings.align, settings.verticalAlign),
      deviceList(std::move(deviceList_)),
      useMarkedHandle(settings.useMarkedHandle),
      backgroundColor(settings.backgroundColor),
      margin(settings.margin),
      fixedWidth(settings.fixedWidth),
      fitToParent(settings.fitToParent)
{
    lookUpHandle();
    // `colorOf` takes the index modulo the size of this list, so it must not be empty. With five
    // colours, index 5 gets the first again.
    colors = {Color(1.0f, 0.0f, 0.71f), Color(0.0f, 0.63f, 1.0f), Color(0.1f, 0.9f, 0.11f), Color(1.0f, 0.36f, 0.0f),
              Color(0.442f, 0.442f, 0.458f)};
    resize();
}

MemoryIndicator::~MemoryIndicator() = default;

void MemoryIndicator::lookUpHandle()
{
    if (!deviceList)
        handle.reset();
    else
        handle = useMarkedHandle ? deviceList->getMarkedHandle() : deviceList->getUploadSelectedHandle();
}

Color MemoryIndicator::colorOf(size_t index) const
{
    return colors[index % colors.size()];
}

void MemoryIndicator::update()
{
    // Asked anew each frame, since another device may have been marked or selected.
    lookUpHandle();
    const auto lastNames = bankNames;
    const bool wasUnknown = unknown;
    unknown = false;
    if (handle) {
        totalMemory = handle->getTotalMemory();
        fileSizes = handle->getBankSizes();
        bankNames = handle->getBankNames();
        // One unknown bank among the first four is enough. Without a handle the flag stays false.
        for (int bank = 0; bank < minimumEntries; ++bank)
            unknown = unknown || !handle->isBankKnown(bank);
    } else {
        totalMemory = -1;
        fileSizes.clear();
        bankNames.clear();
    }
    if (totalMemory != lastTotalMemory || fileSizes != lastFileSizes || bankNames != lastNames ||
        unknown != wasUnknown) {
        rebuildBars();
        lastFileSizes = fileSizes;
        lastTotalMemory = totalMemory;
        dirty = true;
    }
}

void MemoryIndicator::rebuildBars()
{
    bars.clear();
    // Besides the display rules, this keeps the division below from a total of zero.
    if (unknown || totalMemory <= 0 || fileSizes.size() < static_cast<size_t>(minimumEntries))
        return;
    const float h = localRect.getHeight();
    const float k = localRect.getWidth() / static_cast<float>(totalMemory);
    float x = 0.0f;
    for (size_t i = 0; i < fileSizes.size(); ++i) {
        const int size = fileSizes[i];
        // A bank that holds a show is seen however small the show.
        const bool named = i < bankNames.size() && !bankNames[i].empty() && size > 0;
        // With a width of 147 and a total of 1470, an entry of 500 is 50 wide. A named one of 10
        // would be 1 wide and is raised to 2, which pushes the later segments right.
        float w = size > smallestShownEntry || named ? static_cast<float>(size) * k : 0.0f;
        if (named)
            w = std::max(w, namedBankMinWidth);
        // Entries without width are added too, so that a segment's index, and with it its colour,
        // stays that of its entry.
        bars.emplace_back(x, 0.0f, x + w, h);
        x += w;
    }
}

void MemoryIndicator::draw()
{
    if (!isVisible() || totalMemory < 0)
        return;
    Draw::rect(rect, ColorA(backgroundColor, 1.0f));
    if (unknown) {
        // Dashes: neither empty nor full.
        for (float x = rect.x1; x < rect.x2; x += 8.0f)
            Draw::rect(Rectf(x, rect.y1, std::min(x + 4.0f, rect.x2), rect.y2), unknownColor);
        return;
    }
    if (fileSizes.size() < static_cast<size_t>(minimumEntries))
        return;
    for (size_t i = 0; i < bars.size(); ++i)
        Draw::rect(bars[i].getOffset(rect.getUpperLeft()), ColorA(colorOf(i), 1.0f));
}

void MemoryIndicator::mouseMove(fw::MouseEvent& event)
{
    // The test of the total leaves out the case where `draw` paints no bar to point at.
    if (!event.isHandled() && isVisible() && unknown && totalMemory >= 0 && contains(rect, vec2(event.getPos())))
        requestTooltip("Memory use unknown: the bank list was not read whole", rect);
}

void MemoryIndicator::resize()
{
    const float width = fitToParent ? parentRect.getWidth() - 2.0f * margin : fixedWidth;
    localRect = Rectf(0.0f, 0.0f, width, barHeight);
    updatePosition();
    // The bars are in proportion to the width.
    if (!bars.empty())
        rebuildBars();
}

} // namespace ks
