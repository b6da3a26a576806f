#pragma once
// The page of the library window's first tab: the user's image folder and its sub-folders through
// a LocalImageSource, the import of pictures and whole folders into the folder shown (from the
// Media menu and from files dropped on the window), and the default library, completed from the
// shipped archive whenever it is shown. It answers the actions 39 (open the default library),
// 32 (import a folder), 31 (import a picture), 53 (reload the folder shown) and 54 (drop the tiles
// of deleted files) in its update, also while another tab is in front. Main thread, but for the
// picture loading of ImageLibrary.
#include "library/ImageLibrary.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ks {

class LocalImageLibrary : public ImageLibrary {
public:
    // How the page asks the user and records a library; the application gives all three.
    struct Options {
        // The folder chosen, empty when cancelled.
        std::function<std::filesystem::path(const std::filesystem::path& start)> chooseFolder;
        // The picture chosen among `extensions`, empty when cancelled.
        std::function<std::filesystem::path(const std::filesystem::path& start, const std::vector<std::string>& extensions)>
            chooseImageFile;
        // The folder joins the recent libraries of the Media menu.
        std::function<void(const std::filesystem::path&)> addRecentLibraryDir;
    };

    // Listens for folders chosen in the menu, then shows `libraryDir` as changeFolder does.
    LocalImageLibrary(Rectf& bounds, Rectf& visibleRect, std::shared_ptr<TrackList> trackList, Options options);
    ~LocalImageLibrary() override;

    // A folder becomes the library and is shown; a path that is no folder changes nothing.
    void changeFolder(const std::filesystem::path& path);
    // ImageLibrary's update, then the library's actions.
    void update() override;
    // Copies a picture into the folder shown (reduced to 1000 pixels high when higher) and shows
    // its tile. False when the file could not be read, copied or written (logged).
    bool importImageToLibrary(std::filesystem::path path);
    // Shows a folder; the default library is completed (or made) first.
    void loadFolder(const std::filesystem::path& path) override;
    // Shows the loaded pictures whose names hold the text.
    void setSearchText(const std::string& text) override;
    // Drops the picture tiles whose files are gone.
    void removeMissingThumbs();

    static constexpr int maxImportHeight = 1000;

private:
    void importFolder();
    void importImage();
    void relayout();

    Options options;
    // Watched by the menu's listener.
    std::shared_ptr<int> lifeToken = std::make_shared<int>(0);
};

} // namespace ks
