/*
 * Builds the nested menu of prop models and carries out what its rows do. Each of the two menu
 * creators wraps the track list in an item factory; createDeviceMenu lays out the tree and hands
 * the factory one model per row, and the callback it gets back ends in addGroupOf or
 * changeSelectedTo once the row is chosen. Callbacks hold their model by value but the track list
 * as a bare pointer. A row applies the model it was built with, except for the custom one, whose
 * preset is fetched again.
 */
#include "timeline/DeviceOptionsFactory.h"

#include "elements/ImgElement.h"
#include "model/TrackList.h"
#include "ui/Drawables.h"
#include "ui/Menu.h"

#include "fw/Log.h"

#include <string>
#include <utility>

namespace ks {

namespace {

constexpr int32_t customType = 3;
constexpr int32_t buugengSmall = 10;
constexpr int32_t buugengLarge = 11;

// The model's LED count over all segments, right-aligned in the row's left column.
std::unique_ptr<DrawableBase> ledCountIcon(const DeviceConfig& model)
{
    auto icon = std::make_unique<TextDrawable>(std::to_string(model.getTotalResolution()), 13.0f, 0);
    icon->marginLeft = 6.0f;
    icon->marginRight = 6.0f;
    icon->setColor(Color(1.0f, 1.0f, 1.0f));
    // The same white as the normal colour, so highlighting a row leaves its number unchanged; only
    // a disabled row dims it.
    icon->setHighlightColor(Color(1.0f, 1.0f, 1.0f));
    icon->setDisabledColor(Color(0.3f, 0.3f, 0.3f));
    return icon;
}

// The model as it is when chosen: the custom model follows the user's settings.
DeviceConfig currentForm(const DeviceConfig& model)
{
    return model.getType() == customType ? DeviceConfig(DeviceConfig::getPreset(customType)) : model;
}

// For rows whose label is passed in, such as the colour tracks and the custom model. Unlike the
// other rows they get no LED count.
void addPlainItem(const DeviceOptionsFactory::ItemFactory& makeCallback, const std::shared_ptr<Menu>& menu,
                  const std::string& label, int32_t type)
{
    menu->addItem(label, makeCallback(DeviceConfig::getPreset(type)));
}

void addSizeItems(const DeviceOptionsFactory::ItemFactory& makeCallback, const std::shared_ptr<Menu>& menu,
                  std::initializer_list<int32_t> types)
{
    for (int32_t type : types)
        DeviceOptionsFactory::addModelItem(makeCallback, menu, DeviceConfig::getPreset(type));
}

void addFullNameItems(const DeviceOptionsFactory::ItemFactory& makeCallback, const std::shared_ptr<Menu>& menu,
                      std::initializer_list<int32_t> types)
{
    for (int32_t type : types)
        DeviceOptionsFactory::addFullNameItem(makeCallback, menu, DeviceConfig::getPreset(type));
}

// For submenus already named after their prop, where the size name alone tells the models apart.
std::shared_ptr<Menu> sizeSubmenu(const DeviceOptionsFactory::ItemFactory& makeCallback,
                                  std::initializer_list<int32_t> types)
{
    auto menu = Menu::create();
    addSizeItems(makeCallback, menu, types);
    return menu;
}

} // namespace

std::shared_ptr<Menu> DeviceOptionsFactory::createNewTrackMenu(TrackList* trackList, bool below)
{
    // Works in two stages: the outer lambda runs while the tree is built, the inner one when the
    // row is chosen. The inner one copies the model because the outer parameter is gone by then.
    ItemFactory factory = [trackList, below](DeviceConfig model) -> std::function<void()> {
        return [trackList, below, model] { addGroupOf(*trackList, model, below); };
    };
    return createDeviceMenu(factory, false);
}

std::shared_ptr<Menu> DeviceOptionsFactory::createChangeTrackMenu(TrackList* trackList)
{
    ItemFactory factory = [trackList](DeviceConfig model) -> std::function<void()> {
        return [trackList, model] { changeSelectedTo(*trackList, model); };
    };
    return createDeviceMenu(factory, true);
}

std::shared_ptr<Menu> DeviceOptionsFactory::createDeviceMenu(const ItemFactory& makeCallback, bool withExtraModels)
{
    auto root = Menu::create();

    auto rq = Menu::create();
    addPlainItem(makeCallback, rq, "Color track", 1);
    addPlainItem(makeCallback, rq, "Color A/B track", 2);
    rq->addSeparator();
    addPlainItem(makeCallback, rq, DeviceConfig::getFullName(24), 24);
    root->addSubmenuItem("RQ Device", rq);

    auto rq2 = Menu::create();
    rq2->addSubmenuItem("Aerial Hoop", sizeSubmenu(makeCallback, {1085, 1090, 1095, 1100}));
    rq2->addSubmenuItem("Buugeng", sizeSubmenu(makeCallback, {10, 11}));
    addFullNameItems(makeCallback, rq2, {20});
    // Rows follow the order in the braces, not the type numbers: here 22 and 21 come before 12.
    rq2->addSubmenuItem("Cyr Wheel", sizeSubmenu(makeCallback, {22, 21, 12, 13, 14, 15}));
    rq2->addSubmenuItem("Fan", sizeSubmenu(makeCallback, {25, 26}));
    root->addSubmenuItem("RQ2 Device", rq2);

    auto nimo = Menu::create();
    addFullNameItems(makeCallback, nimo, {92, 93, 94});
    nimo->addSubmenuItem("Nimo Staff", sizeSubmenu(makeCallback, {16, 17, 18, 19, 23, 28, 29, 30}));
    nimo->addSubmenuItem("Nimo Wand", sizeSubmenu(makeCallback, {33, 34, 35}));
    root->addSubmenuItem("Nimo Device", nimo);

    auto poi = Menu::create();
    addFullNameItems(makeCallback, poi, {501, 502, 503});
    poi->addSeparator();
    addFullNameItems(makeCallback, poi, {504});
    poi->addSeparator();
    addFullNameItems(makeCallback, poi, {72, 136, 200});
    poi->addSeparator();
    addFullNameItems(makeCallback, poi, {199});
    // Of the two menus created above, only the one for changing a model passes true, so types 48
    // and 80 can be switched to but are not offered for a new group.
    if (withExtraModels) {
        poi->addSeparator();
        addFullNameItems(makeCallback, poi, {48, 80});
    }
    root->addSubmenuItem("Zavio Poi", poi);

    auto hoop = Menu::create();
    addSizeItems(makeCallback, hoop, {4, 5});
    hoop->addSeparator();
    addSizeItems(makeCallback, hoop, {31, 6, 7, 8, 9});
    root->addSubmenuItem("Zavio Hoop", hoop);

    root->addSeparator();
    // Only the type of the model captured here matters later: both actions recognise the custom
    // type and read its preset again.
    addPlainItem(makeCallback, root, DeviceConfig::getFullName(customType), customType);
    return root;
}

void DeviceOptionsFactory::addModelItem(const ItemFactory& makeCallback, const std::shared_ptr<Menu>& menu,
                                        const DeviceConfig& model)
{
    auto row = menu->addItem(model.getSizeName(), makeCallback(model));
    row->setLeftIcon(ledCountIcon(model));
}

void DeviceOptionsFactory::addFullNameItem(const ItemFactory& makeCallback, const std::shared_ptr<Menu>& menu,
                                           const DeviceConfig& model)
{
    auto row = menu->addItem(model.getName(), makeCallback(model));
    row->setLeftIcon(ledCountIcon(model));
}

void DeviceOptionsFactory::addGroupOf(TrackList& trackList, const DeviceConfig& model, bool below)
{
    trackList.addNewGroup(currentForm(model), below);
}

void DeviceOptionsFactory::changeSelectedTo(TrackList& trackList, const DeviceConfig& model)
{
    KS_LOG_I("MENU CALLBACK");
    // The custom model leaves early, so it never reaches the flip below.
    if (model.getType() == customType) {
        trackList.changeSelectedDevice(currentForm(model));
        return;
    }
    // Has to be read before the change, after which the selection already reports the new model.
    // Going from 10 to 11 gives true; 11 to 11 or 11 to 10 gives false.
    const bool buugengFlip =
        model.getType() == buugengLarge && trackList.getSelectedDeviceConfig().getType() == buugengSmall;
    if (!buugengFlip) {
        trackList.changeSelectedDevice(model);
        return;
    }
    // From the small to the large buugeng, the pictures of each last strip turn upside down.
    KS_LOG_I("FLIP TRACKS");
    trackList.changeSelectedDevice(model);
    for (const auto& group : trackList.getActiveGroups()) {
        // Calling back() on an empty list of tracks is undefined, so a group without tracks is
        // passed over first.
        if (group->getTrackCount() == 0)
            continue;
        for (const auto& element : group->getTracks().back()->elements) {
            // The cast gives null for elements that are not pictures; they stay as they are.
            auto* image = dynamic_cast<ImgElement*>(element.get());
            if (!image)
                continue;
            // Toggled instead of set, so a picture that was already flipped comes back upright.
            image->adjFlipY = !image->adjFlipY;
            image->settingsChanged = true;
            image->dirty = true;
            image->markEdited();
        }
    }
}

} // namespace ks
