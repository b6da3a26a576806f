// The library window's pages and its tab bar, and what reaches the image library from outside
// the window: dropped pictures and folders.
#include "gui/Gui.h"

#include "core/CursorState.h"
#include "core/SettingsValues.h"
#include "gui/FileChoosers.h"
#include "library/Library.h"
#include "library/LibraryTools.h"
#include "library/LocalImageLibrary.h"
#include "library/PaviraImageLibrary.h"
#include "library/RqLibrary.h"
#include "ui/ScrollableWindow.h"

#include "fw/Dialogs.h"
#include "fw/Log.h"

#include <algorithm>

namespace ks {

void Gui::buildLibrary(const std::shared_ptr<TrackList>& trackList, SimpleWindow& toolsWindow)
{
    Rectf& bounds = libraryWindow->contentRect;
    Rectf& visible = libraryWindow->viewRect;
    LocalImageLibrary::Options options;
    options.chooseFolder = [](const std::filesystem::path& start) { return utils::getFolderPath(start); };
    options.chooseImageFile = [](const std::filesystem::path& start, const std::vector<std::string>& extensions) {
        showSystemPointer();
        return fw::dialogs::openFile(start, extensions);
    };
    if (mainMenu)
        options.addRecentLibraryDir = mainMenu->sources.addRecentLibraryDir;
    // The tab order is fixed: the pages' indices are what the tabs, the settings and the
    // projects store.
    imageLibrary = std::make_shared<LocalImageLibrary>(bounds, visible, trackList, std::move(options));
    effectsLibrary = std::make_shared<RqLibrary>(bounds, visible, trackList);
    onlineLibrary = std::make_shared<PaviraImageLibrary>(bounds, visible, trackList);
    libraryWindow->addContent(imageLibrary);
    libraryWindow->addContent(effectsLibrary);
    libraryWindow->addContent(onlineLibrary);
    libraryWindow->setActiveContent(0);

    libraryTools = std::make_shared<LibraryTools>(toolsWindow.contentRect, toolsWindow.viewRect);
    toolsWindow.contents.push(libraryTools);
}

void Gui::showLibraryPage(int page)
{
    const int last = libraryWindow ? static_cast<int>(libraryWindow->contents.size()) - 1 : 2;
    libraryContent = std::clamp(page, 0, std::max(last, 0));
    if (libraryWindow)
        libraryWindow->setActiveContent(libraryContent);
    if (libraryTools)
        libraryTools->dirty = true;
}

void Gui::releaseLibrary()
{
    // The online page ends its fetches and joins its threads here, before the log closes.
    if (libraryWindow)
        libraryWindow->contents.pages.clear();
    libraryWindow.reset();
    imageLibrary.reset();
    effectsLibrary.reset();
    onlineLibrary.reset();
    libraryTools.reset();
}

void Gui::fileDropImages(const std::vector<std::filesystem::path>& paths, std::vector<std::string> after)
{
    if (imageLibrary)
        imageLibrary->importImages(paths, std::move(after));
}

void Gui::openLibraryFolder(const std::filesystem::path& path)
{
    if (imageLibrary)
        imageLibrary->changeFolder(path);
}

} // namespace ks
