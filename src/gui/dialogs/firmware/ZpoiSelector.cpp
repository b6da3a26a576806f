/*
 * Presents the connected pixel props as selectable rows. Each row is a thin wrapper made on demand
 * around a shared device, and the choice is stored in the device's `selectedForUpdate` flag, so
 * rebuilding the rows does not lose it.
 */
#include "gui/dialogs/firmware/ZpoiSelector.h"

#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "comm/zpoi/ZpoiDevice.h"

#include <utility>

namespace ks {

SelectZpoiItem::SelectZpoiItem(std::shared_ptr<ZpoiDevice> device_) : device(std::move(device_)) {}

SelectZpoiItem::~SelectZpoiItem() = default;

std::vector<std::string> SelectZpoiItem::getTexts()
{
    // A prop in its boot loader, or one whose reply did not tell its model, told no firmware.
    const std::string version = device->isInBootLoader()  ? "boot mode"
                                : !device->isIdentified() ? "unknown"
                                                          : FirmwareConfig::getVersionText(device->firmwareVersion);
    // The boot loader is tested first above, so its text wins when the model is unknown as well.
    return {device->getModelName(), version};
}

void SelectZpoiItem::select()
{
    device->selectedForUpdate = true;
    device->flashIdentify();
}

void SelectZpoiItem::deselect()
{
    device->selectedForUpdate = false;
}

bool SelectZpoiItem::isSelected()
{
    return device->selectedForUpdate;
}

ZpoiSelector::ZpoiSelector(Rectf& contentRect, Rectf& windowRect, vec2 offset, std::shared_ptr<DeviceList> deviceList_,
                           const Format& format)
    : ScrollableSelector(contentRect, windowRect, offset, format), deviceList(std::move(deviceList_))
{
}

ZpoiSelector::~ZpoiSelector() = default;

std::vector<SelectorItemRef> ZpoiSelector::getItems()
{
    std::vector<SelectorItemRef> items;
    for (auto& device : deviceList->getZpoiDevices())
        items.push_back(std::make_shared<SelectZpoiItem>(device));
    return items;
}

// Counts without building rows. It takes its own snapshot, so the number can differ from an
// earlier `getItems` when a prop came or went in between.
unsigned ZpoiSelector::getItemCount()
{
    return static_cast<unsigned>(deviceList->getZpoiDevices().size());
}

} // namespace ks
