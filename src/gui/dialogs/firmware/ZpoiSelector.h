#pragma once
// The firmware wizard's list of the pixel props on USB, with their model and firmware version:
// the row the user picks is the prop a manual update of the pixel-prop chip goes to, and it
// blinks so the user sees which one it is. The rows are made from a fresh device-list snapshot
// whenever the selector asks, so a prop plugged in or out changes the list. Main thread only.
#include "ui/ScrollableSelector.h"

#include <memory>

namespace ks {

class DeviceList;
class ZpoiDevice;

class SelectZpoiItem : public SelectorItem {
public:
    explicit SelectZpoiItem(std::shared_ptr<ZpoiDevice> device);
    ~SelectZpoiItem() override;

    // Model name, firmware version text.
    std::vector<std::string> getTexts() override;
    // Flags the prop for the update and makes it blink.
    void select() override;
    void deselect() override;
    bool isSelected() override;

    std::shared_ptr<ZpoiDevice> device;
};

class ZpoiSelector : public ScrollableSelector {
public:
    ZpoiSelector(Rectf& contentRect, Rectf& windowRect, vec2 offset, std::shared_ptr<DeviceList> deviceList,
                 const Format& format);
    ~ZpoiSelector() override;

    std::vector<SelectorItemRef> getItems() override;
    unsigned getItemCount() override;

    std::shared_ptr<DeviceList> deviceList;
};

} // namespace ks
