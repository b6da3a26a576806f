/*
 * Shows the pictures of one folder and carries out the folder, import and reload commands. Each
 * frame, update runs the base page, collects finished imports and then takes the posted actions.
 * Every listing goes through loadFolder, which sets currentFolder once the new entries are handed
 * on; libraryDir is set separately by the callers. Imports run in the background and come back by
 * batch id, so each result can be counted even when its folder is no longer shown.
 */
#include "library/LocalImageLibrary.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "library/DefaultLibrary.h"
#include "library/ImgThumbnail.h"
#include "library/LocalImageSource.h"

#include "fw/Image.h"
#include "fw/Log.h"

#include <algorithm>
#include <utility>

namespace ks {

namespace fs = std::filesystem;

namespace {

// Lines the path up under the logger's level column.
const char* const continuation = " \n|       | ";

// The error code keeps is_directory from throwing; a path that cannot be examined counts as no
// folder.
bool isFolder(const fs::path& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

} // namespace

LocalImageLibrary::LocalImageLibrary(Rectf& bounds, Rectf& visibleRect, std::shared_ptr<TrackList> trackList_,
                                     Options options_)
    : ImageLibrary(bounds, visibleRect, std::move(trackList_), std::make_shared<LocalImageSource>(), 0),
      options(std::move(options_)), importer(std::make_unique<ImageImporter>(source, maxImportHeight))
{
    // The menu's queue outlives the page in tests; a call after the page went does nothing.
    onLibraryFolderChosen.add([this, alive = std::weak_ptr<int>(lifeToken)](fs::path path) {
        if (alive.lock())
            changeFolder(path);
    });
    // The start folder takes the same path as a chosen one, so it is also added to the recent
    // folders when it exists.
    changeFolder(libraryDir);
}

LocalImageLibrary::~LocalImageLibrary()
{
    ++generation;
    importer.reset();
    // Joined here, before this class's own members and then the base's are destroyed.
    joinLoaderThreads();
}

void LocalImageLibrary::relayout()
{
    // This goes straight to Content::resize, past Library's version that lays out the grid;
    // takeImports therefore calls layoutThumbnails as well. A hidden page can be skipped because
    // activate lays its grid out again.
    if (active)
        Content::resize();
}

void LocalImageLibrary::changeFolder(const fs::path& path)
{
    // A folder that is not there is neither kept as the library nor remembered as recent (the
    // default library is made when it is shown).
    const bool isDefault = !defaultLibDir.empty() && path.string() == defaultLibDir.string();
    if (!isDefault && !isFolder(path)) {
        // Called although it will fail: its own check logs the path and leaves the folder shown as
        // it is.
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
    // Imports are collected before the actions below can change currentFolder, against which each
    // result is compared.
    takeImports();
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
        // This removes tiles from allThumbs only; the refresh after it brings the change to the
        // tiles shown.
        removeMissingThumbs();
        refreshThumbs();
        relayout();
    }
}

void LocalImageLibrary::loadFolder(const fs::path& path)
{
    // The default folder is made and filled before the check below, which it could not pass on
    // first use. Paths are compared as text, so another spelling of the same folder is not
    // recognised as the default.
    if (!defaultLibDir.empty() && path.string() == defaultLibDir.string()) {
        std::error_code ec;
        if (fs::exists(defaultLibDir, ec))
            DefaultLibrary::addMissingImages(defaultLibDir);
        else
            DefaultLibrary::create(defaultLibDir);
    }
    // Returning before stopLoading leaves the present tiles and any load in progress untouched.
    if (!isFolder(path)) {
        KS_LOG_E("Library path is not a valid directory " << continuation << path.string());
        return;
    }
    // The old load is stopped before the cache is cleared, since loader threads add records to
    // that cache.
    stopLoading();
    source->clearThumbnailCache();
    // Raised before any loader of this listing starts, because the loader thread clears it; set
    // later, it could overwrite that and stay on.
    loading = true;
    const auto entries = source->listDirectory(path);
    loadEntries(entries);
    currentFolder = path;
    updateHeader();
    refreshThumbs();
    // Opening a folder also asks for this page to come to the front.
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

void LocalImageLibrary::importImages(const std::vector<fs::path>& files, std::vector<std::string> after,
                                     std::string doneText)
{
    if (files.empty())
        return;
    for (const auto& file : files)
        KS_LOG_I("Import image to library: " << continuation << file.string());
    importImgDir = files.back().parent_path();
    ImportBatch batch;
    // The batch keeps the folder shown now as its target, even if another is opened before it
    // finishes. A quick worker cannot get ahead of the batch entry added below, because results
    // wait until takeImports fetches them on this thread.
    batch.id = importer->add(files, currentFolder);
    batch.total = static_cast<int>(files.size());
    batch.doneText = std::move(doneText);
    batch.after = std::move(after);
    importBatches.push_back(std::move(batch));
}

bool LocalImageLibrary::addImportedTile(ThumbImageDataRef record)
{
    // One lock covers both the search and the insertion, so no other holder of the mutex can add
    // the same path in between.
    std::lock_guard lock(thumbsMutex);
    // The folder may have been listed again since the file was written.
    for (const auto& tile : allThumbs)
        if (auto image = std::dynamic_pointer_cast<ImgThumbnail>(tile); image && image->getData()->path == record->path)
            return false;
    auto tile = std::make_shared<ImgThumbnail>(&viewRect, std::move(record));
    // Also among all tiles, so that clearing a search keeps it.
    allThumbs.push_back(tile);
    thumbs.push_back(tile);
    return true;
}

// Works in two passes: the first books each result to its batch, the second reports progress and
// closes full batches. Take three files without a doneText, the second failing: after two results
// the line reads "1 of 3 images imported", and after the third "2 images imported", followed by
// the failure.
void LocalImageLibrary::takeImports()
{
    const auto results = importer->take();
    if (results.empty())
        return;
    bool added = false;
    for (const auto& result : results) {
        auto batch = std::find_if(importBatches.begin(), importBatches.end(),
                                  [&](const ImportBatch& b) { return b.id == result.batch; });
        if (batch == importBatches.end())
            continue;
        ++batch->done;
        if (!result.record) {
            batch->failures.push_back("Could not import " + result.source.filename().string() + ": " + result.reason);
            continue;
        }
        ++batch->imported;
        // A picture for another folder counts as imported but makes no tile here.
        if (result.folder == currentFolder && addImportedTile(result.record))
            added = true;
    }
    for (auto batch = importBatches.begin(); batch != importBatches.end();) {
        const bool several = batch->total > 1;
        if (batch->done < batch->total) {
            // Each count replaces the one before, so that the line keeps up with the imports.
            if (several && batch->imported != batch->shownImported)
                pushStatusMessage(std::to_string(batch->imported) + " of " + std::to_string(batch->total) +
                                      " images imported",
                                  true);
            // Keeps the last count, so a frame that brings only failures posts no new line.
            batch->shownImported = batch->imported;
            ++batch;
            continue;
        }
        if (batch->imported > 0) {
            std::string text = batch->doneText;
            if (text.empty())
                text = several ? std::to_string(batch->imported) + " images imported" : "Image imported.";
            // For several files the closing text replaces the last count; a single file had no
            // count to replace.
            pushStatusMessage(text, several);
        }
        for (const auto& text : batch->failures)
            pushStatusMessage(text, false);
        for (const auto& text : batch->after)
            pushStatusMessage(text, false);
        // erase returns the batch after the removed one, so this path needs no increment.
        batch = importBatches.erase(batch);
    }
    if (added) {
        relayout();
        if (active)
            layoutThumbnails();
        dirty = true;
    }
}

void LocalImageLibrary::importFolder()
{
    const fs::path folder = options.chooseFolder ? options.chooseFolder(libraryDir) : fs::path();
    KS_LOG_I("Import folder to library: " << continuation << folder.string());
    std::error_code ec;
    std::vector<fs::path> files;
    if (isFolder(folder) && !fs::is_empty(folder, ec)) {
        // Lists the folder's own files without entering subfolders. An error while stepping ends
        // the loop, and the files found so far are still imported.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code kind;
            if (it->is_regular_file(kind))
                files.push_back(it->path());
        }
    }
    // After a cancelled dialog the list is empty and importImages returns at once, so the closing
    // text is not shown.
    importImages(files, {}, "Images from folder imported.");
}

void LocalImageLibrary::importImage()
{
    const fs::path path =
        options.chooseImageFile ? options.chooseImageFile(importImgDir, fw::loadableImageExtensions()) : fs::path();
    if (path.empty()) {
        // A cancelled dialog leaves the dialog's folder as it was.
        KS_LOG_I("Import image to library: " << continuation);
        return;
    }
    importImages({path});
}

void LocalImageLibrary::removeMissingThumbs()
{
    std::lock_guard lock(thumbsMutex);
    // A tile that is not an image tile fails the cast and stays. A file whose existence cannot be
    // determined counts as missing, because exists then returns false.
    std::erase_if(allThumbs, [](const std::shared_ptr<Thumbnail>& tile) {
        auto image = std::dynamic_pointer_cast<ImgThumbnail>(tile);
        std::error_code ec;
        return image && !fs::exists(image->getData()->path, ec);
    });
}

} // namespace ks
