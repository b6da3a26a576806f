#pragma once
// A 6-px bar of a device's used memory: one coloured segment per memory-list entry, each as wide
// as its share of the total, over a dark bar. Entries of 256 or less take no width, unless they
// are a bank the device names a show in: the bar follows the bank list. With fewer than four
// entries or no total there are no segments, and with no total at all no bar; while the bank
// list is not known whole the bar is drawn as unknown, without segments. It follows the device
// marked in the service list or the one selected in the upload dialog. Main thread only.
#include "ui/UiComponent.h"

#include "fw/Color.h"
#include "fw/Geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace ks {

class DeviceHandle;
class DeviceList;

class MemoryIndicator : public UiComponent {
public:
    struct Settings {
        int align = 0;
        int verticalAlign = 0;
        bool useMarkedHandle = true;
        Color backgroundColor{0.08f, 0.08f, 0.08f};
        float margin = 30.0f;
        float fixedWidth = 147.0f;
        bool fitToParent = false;
    };

    MemoryIndicator(Rectf& parentRect, Rectf& clipRect, const vec2& offset, std::shared_ptr<DeviceList> deviceList,
                    const Settings& settings);
    ~MemoryIndicator() override;

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;

    // Segment colour of entry `index`; more entries than colours cycle through them.
    Color colorOf(size_t index) const;

    std::shared_ptr<DeviceList> deviceList;
    std::shared_ptr<DeviceHandle> handle;
    // Relative to the component's position.
    std::vector<Rectf> bars;
    std::vector<Color> colors;
    bool useMarkedHandle = true;
    Color backgroundColor;
    float margin = 30.0f;
    float fixedWidth = 147.0f;
    bool fitToParent = false;
    int totalMemory = -1;
    std::vector<int> fileSizes;
    int lastTotalMemory = -1;
    std::vector<int> lastFileSizes;
    std::vector<std::string> bankNames;
    // Some bank of the list is not known: what the memory holds is not either.
    bool unknown = false;

    static constexpr float namedBankMinWidth = 2.0f;

private:
    void lookUpHandle();
    void rebuildBars();
};

} // namespace ks
