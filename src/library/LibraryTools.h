#pragma once
// The library's tab bar: "Images", "Colors" and ".PAVIRA" switch the library window to page 0,
// 1 or 2. A click posts the tab's action (4, 3, 5); every frame, shown or not, the bar takes
// those actions, in the order 5, 4, 3, and asks for each page through onLibraryPageSelected,
// whose listener (the main window) brings it to the front. The tabs show the page in front by
// `libraryContent`. Main thread only.
#include "ui/Content.h"

namespace ks {

class LibraryTools : public Content {
public:
    LibraryTools(Rectf& bounds, Rectf& visibleRect);
    ~LibraryTools() override;

    // Takes the tab actions; the buttons are not updated (their mouse handlers change them).
    void update() override;
};

} // namespace ks
