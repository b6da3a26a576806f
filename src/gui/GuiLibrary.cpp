// The library window's pages and its tab bar.
#include "gui/Gui.h"

#include "library/Library.h"
#include "library/LibraryTools.h"
#include "library/RqLibrary.h"
#include "ui/ScrollableWindow.h"

namespace ks {

void Gui::buildLibrary(const std::shared_ptr<TrackList>& trackList, SimpleWindow& toolsWindow)
{
    Rectf& bounds = libraryWindow->contentRect;
    Rectf& visible = libraryWindow->viewRect;
    // The tab order is fixed: the pages' indices are what the tabs, the settings and the
    // projects store. The image pages stand in as plain pages until they are built.
    auto images = std::make_shared<Library>(bounds, visible, trackList);
    effectsLibrary = std::make_shared<RqLibrary>(bounds, visible, trackList);
    auto online = std::make_shared<Library>(bounds, visible, trackList);
    online->setEmptyText("");
    libraryWindow->addContent(images);
    libraryWindow->addContent(effectsLibrary);
    libraryWindow->addContent(online);
    libraryWindow->setActiveContent(0);

    libraryTools = std::make_shared<LibraryTools>(toolsWindow.contentRect, toolsWindow.viewRect);
    toolsWindow.contents.push(libraryTools);
}

} // namespace ks
