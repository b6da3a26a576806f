#pragma once
// The prop model menu: submenus per product line and prop kind, one row per model with its LED
// count in the left column. The same tree adds new groups (the "New track" button, the track
// menu's "Add track" submenus, a right click below the groups) or switches the selected groups to
// another model ("Change device"); only the rows' callbacks and two extra pixel-poi models
// differ. Built afresh for every opening, on the main thread; the track list outlives the menu.
#include "props/DeviceConfig.h"

#include <functional>
#include <memory>

namespace ks {

class Menu;
class TrackList;

class DeviceOptionsFactory {
public:
    // Makes the callback of the row of one model; called once per row while the tree is built.
    using ItemFactory = std::function<std::function<void()>(DeviceConfig)>;

    // Rows add a group of their model after the last active group (below) or before the first.
    static std::shared_ptr<Menu> createNewTrackMenu(TrackList* trackList, bool below);
    // Rows switch the selected groups to their model; offers the extra pixel-poi models.
    static std::shared_ptr<Menu> createChangeTrackMenu(TrackList* trackList);

    static std::shared_ptr<Menu> createDeviceMenu(const ItemFactory& makeCallback, bool withExtraModels);
    // A row labelled with the model's size name, or with its full name.
    static void addModelItem(const ItemFactory& makeCallback, const std::shared_ptr<Menu>& menu,
                             const DeviceConfig& model);
    static void addFullNameItem(const ItemFactory& makeCallback, const std::shared_ptr<Menu>& menu,
                                const DeviceConfig& model);

    // What choosing a model does; the custom model is read at the moment of the choice.
    static void addGroupOf(TrackList& trackList, const DeviceConfig& model, bool below);
    static void changeSelectedTo(TrackList& trackList, const DeviceConfig& model);
};

} // namespace ks
