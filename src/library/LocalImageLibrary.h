#pragma once
// The page of the library window's first tab: the user's image folder and its sub-folders through
// a LocalImageSource, the import of pictures and whole folders into the folder shown (from the
// Media menu and from files dropped on the window), and the default library, completed from the
// shipped archive whenever it is shown. It answers the actions 39 (open the default library),
// 32 (import a folder), 31 (import a picture), 53 (reload the folder shown) and 54 (drop the tiles
// of deleted files) in its update, also while another tab is in front. Main thread, but for the
// picture loading of ImageLibrary and the imports, which an ImageImporter copies and reads on its
// own worker; the update shows their tiles and counts them in the status line as they arrive.
#include "library/ImageImporter.h"
#include "library/ImageLibrary.h"

#include <filesystem>
#include <functional>
#include <memory>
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
    // Copies pictures into the folder shown (each reduced to 1000 pixels high when higher), off
    // the main thread, and shows their tiles as they arrive. The status line counts them while
    // they come ("3 of 20 images imported") and then says how many were imported ("Image
    // imported." for one, or `doneText` when given) and names each that failed with the reason;
    // the `after` messages follow.
    void importImages(const std::vector<std::filesystem::path>& files, std::vector<std::string> after = {},
                      std::string doneText = {});
    // True while pictures asked for are still being copied or read.
    bool isImporting() const { return !importBatches.empty(); }
    ImageImporter& getImporter() { return *importer; }
    // Shows a folder; the default library is completed (or made) first.
    void loadFolder(const std::filesystem::path& path) override;
    // Shows the loaded pictures whose names hold the text.
    void setSearchText(const std::string& text) override;
    // Drops the picture tiles whose files are gone.
    void removeMissingThumbs();

    static constexpr int maxImportHeight = 1000;

private:
    struct ImportBatch {
        int id = 0;
        int total = 0;
        int done = 0;
        int imported = 0;
        int shownImported = 0;
        std::vector<std::string> failures;
        std::string doneText;
        std::vector<std::string> after;
    };

    void importFolder();
    void importImage();
    void relayout();
    // The imports finished since the last update: their tiles and the status line.
    void takeImports();
    bool addImportedTile(ThumbImageDataRef record);

    Options options;
    // Watched by the menu's listener.
    std::shared_ptr<int> lifeToken = std::make_shared<int>(0);
    std::unique_ptr<ImageImporter> importer;
    std::vector<ImportBatch> importBatches;
};

} // namespace ks
