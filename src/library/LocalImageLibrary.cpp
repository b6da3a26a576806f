#include "library/LocalImageLibrary.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "files/PathUtils.h"
#include "library/DefaultLibrary.h"
#include "library/ImgThumbnail.h"
#include "library/LocalImageSource.h"
#include "utils/Image.h"
#include "utils/SafeGet.h"

#include "fw/Image.h"
#include "fw/Log.h"

#include <typeinfo>
#include <utility>

namespace ks {

namespace fs = std::filesystem;

namespace {

// Lines the path up under the logger's level column.
const char* const continuation = " \n|       | ";

bool isFolder(const fs::path& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

} // namespace

LocalImageLibrary::LocalImageLibrary(Rectf& bounds, Rectf& visibleRect, std::shared_ptr<TrackList> trackList_,
                                     Options options_)
    : ImageLibrary(bounds, visibleRect, std::move(trackList_), std::make_shared<LocalImageSource>(), 0),
      options(std::move(options_))
{
    // The menu's queue outlives the page in tests; a call after the page went does nothing.
    onLibraryFolderChosen.add([this, alive = std::weak_ptr<int>(lifeToken)](fs::path path) {
        if (alive.lock())
            changeFolder(path);
    });
    changeFolder(libraryDir);
}

LocalImageLibrary::~LocalImageLibrary()
{
    ++generation;
    joinLoaderThreads();
}

void LocalImageLibrary::relayout()
{
    if (active)
        Content::resize();
}

void LocalImageLibrary::changeFolder(const fs::path& path)
{
    // A folder that is not there is neither kept as the library nor remembered as recent (the
    // default library is made when it is shown).
    const bool isDefault = !defaultLibDir.empty() && path.string() == defaultLibDir.string();
    if (!isDefault && !isFolder(path)) {
        loadFolder(path);
        return;
    }
    libraryDir = path;
    loadFolder(path);
    if (options.addRecentLibraryDir)
        options.addRecentLibraryDir(path);
    relayout();
}

void LocalImageLibrary::update()
{
    ImageLibrary::update();
    if (takeAction(action::OpenDefaultLibrary)) {
        libraryDir = defaultLibDir;
        loadFolder(defaultLibDir);
        if (options.addRecentLibraryDir && !defaultLibDir.empty())
            options.addRecentLibraryDir(defaultLibDir);
        relayout();
    }
    if (takeAction(action::ImportFolder))
        importFolder();
    if (takeAction(action::ImportImage))
        importImage();
    if (takeAction(action::ReloadLibrary)) {
        loadFolder(currentFolder);
        relayout();
    }
    if (takeAction(action::RebuildLibrary)) {
        removeMissingThumbs();
        refreshThumbs();
        relayout();
    }
}

void LocalImageLibrary::loadFolder(const fs::path& path)
{
    if (!defaultLibDir.empty() && path.string() == defaultLibDir.string()) {
        std::error_code ec;
        if (fs::exists(defaultLibDir, ec))
            DefaultLibrary::addMissingImages(defaultLibDir);
        else
            DefaultLibrary::create(defaultLibDir);
    }
    if (!isFolder(path)) {
        KS_LOG_E("Library path is not a valid directory " << continuation << path.string());
        return;
    }
    stopLoading();
    source->clearThumbnailCache();
    loading = true;
    const auto entries = source->listDirectory(path);
    loadEntries(entries);
    currentFolder = path;
    updateHeader();
    refreshThumbs();
    onLibraryPageSelected.call(tabIndex);
    setEmptyText("Drop images here to import.");
    pushStatusMessage("Image library opened", false);
    dirty = true;
}

void LocalImageLibrary::setSearchText(const std::string& text)
{
    searchText = text;
    refreshThumbs();
    resetScroll = true;
}

bool LocalImageLibrary::importImageToLibrary(fs::path path)
{
    dirty = true;
    fs::path target = currentFolder / path.filename();
    // A cancelled dialog leaves the dialog's folder as it was.
    if (path.empty())
        return false;
    importImgDir = path.parent_path();
    std::error_code ec;
    try {
        Surface image = fw::loadImage(path);
        if (image.hasAlpha())
            fw::premultiply(image);
        // A reduced copy is encoded anew, and only PNG and JPEG are written: others become PNG.
        const bool reduce = image.getHeight() > maxImportHeight;
        if (reduce && !utils::hasAnyExtension(target, {"png", "jpg", "jpeg"}))
            target.replace_extension(".png");
        if (fs::exists(target, ec))
            target = utils::uniqueFileName(target);
        if (!reduce)
            fs::copy_file(path, target, fs::copy_options::none);
        else
            fw::writeImage(target, utils::resizeSurfaceToHeight(image, maxImportHeight));
    } catch (const std::exception& e) {
        KS_LOG_E("Failed to import image:" << continuation << path.string() << ", exception type: "
                                           << utils::demangle(typeid(e).name()) << ", what: " << e.what());
        return false;
    }
    ThumbImageDataRef record = source->getThumbnail(target);
    if (!record)
        return false;
    auto tile = std::make_shared<ImgThumbnail>(&viewRect, std::move(record));
    {
        // Also among all tiles, so that clearing a search keeps it.
        std::lock_guard lock(thumbsMutex);
        allThumbs.push_back(tile);
        thumbs.push_back(tile);
    }
    if (active)
        layoutThumbnails();
    pushStatusMessage("Image imported.", false);
    return true;
}

void LocalImageLibrary::importFolder()
{
    const fs::path folder = options.chooseFolder ? options.chooseFolder(libraryDir) : fs::path();
    KS_LOG_I("Import folder to library: " << continuation << folder.string());
    std::error_code ec;
    int imported = 0;
    if (isFolder(folder) && !fs::is_empty(folder, ec)) {
        std::vector<fs::path> files;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code kind;
            if (it->is_regular_file(kind))
                files.push_back(it->path());
        }
        for (const auto& file : files)
            if (importImageToLibrary(file))
                ++imported;
    }
    if (imported > 0)
        pushStatusMessage("Images from folder imported.", false);
}

void LocalImageLibrary::importImage()
{
    const fs::path path =
        options.chooseImageFile ? options.chooseImageFile(importImgDir, fw::loadableImageExtensions()) : fs::path();
    KS_LOG_I("Import image to library: " << continuation << path.string());
    importImageToLibrary(path);
    relayout();
}

void LocalImageLibrary::removeMissingThumbs()
{
    std::lock_guard lock(thumbsMutex);
    std::erase_if(allThumbs, [](const std::shared_ptr<Thumbnail>& tile) {
        auto image = std::dynamic_pointer_cast<ImgThumbnail>(tile);
        std::error_code ec;
        return image && !fs::exists(image->getData()->path, ec);
    });
}

} // namespace ks
