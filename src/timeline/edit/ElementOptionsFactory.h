#pragma once
// The right-click menu of an element: select the elements with the same settings, delete the
// selection, and for a picture save a copy of its file. Built for the current main element at
// the moment of the click; main thread. The track list outlives the menu.
#include <memory>

namespace ks {

class Menu;
class TrackList;

class ElementOptionsFactory {
public:
    static std::shared_ptr<Menu> createMenu(TrackList* trackList);
    // Keeps the main element and selects exactly the elements on visible tracks whose settings
    // match it. Grouped elements never match, so a grouped main element leaves none selected.
    static void selectSame(TrackList& trackList);
    // Asks the application where to save a copy of the main element's picture.
    static void saveImage(TrackList& trackList);
};

} // namespace ks
