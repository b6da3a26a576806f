/*
 * Keeps what one import has gathered and chosen, together with its temporary folder. Tracks come
 * in unselected through addTrack, and the two queries at the end read their flags. Both clear and
 * the destructor go through removeTmpDir, so the folder ends with the selection.
 */
#include "project/ImportSelection.h"

#include "files/FileUtils.h"
#include "utils/SafeGet.h"

#include "fw/Log.h"

#include <algorithm>
#include <typeinfo>

namespace fs = std::filesystem;

namespace ks {

ImportSelection::~ImportSelection()
{
    removeTmpDir();
}

void ImportSelection::clear()
{
    tracks.clear();
    audioFileName.clear();
    formatVersion = 0;
    groupCountBefore = 0;
    hasMarkers = hasFilters = hasFavoriteColors = false;
    importAudio = importMarkers = importFilters = importFavoriteColors = false;
    music.reset();
    favoriteColorsRead = false;
    document = fw::JsonTree();
    records = DocumentRecords();
    if (zip.isOpen())
        zip.close();
    removeTmpDir();
}

void ImportSelection::createTmpDir()
{
    tmpDir = fs::temp_directory_path() / ("KSC-import-" + utils::randomString(10));
    if (!fs::exists(tmpDir)) {
        // Making "images" makes its parent too, so the folder is there when the lock takes it.
        fs::create_directories(tmpDir / "images");
        tmpDirLock.hold(tmpDir);
    }
}

void ImportSelection::addTrack(const std::string& name, int index)
{
    tracks.push_back(Track{name, index, false});
}

void ImportSelection::removeTmpDir()
{
    // The destructor calls this, and an exception leaving a destructor would end the program.
    try {
        if (!tmpDir.empty() && fs::exists(tmpDir)) {
            KS_LOG_I("Remove import tmp " << tmpDir.string());
            fs::remove_all(tmpDir);
        }
        tmpDirLock.release();
    } catch (const std::exception& e) {
        KS_LOG_E("Error Remove import tmp, exception type: " << utils::demangle(typeid(e).name())
                                                             << ", what: " << e.what());
    }
}

bool ImportSelection::isSelected(int index) const
{
    // Compares the stored index, not the place in `tracks`: with entries indexed 0 and 3, 3 asks
    // about the second.
    return std::any_of(tracks.begin(), tracks.end(), [index](const Track& t) { return t.index == index && t.selected; });
}

int ImportSelection::selectedCount() const
{
    return static_cast<int>(std::count_if(tracks.begin(), tracks.end(), [](const Track& t) { return t.selected; }));
}

} // namespace ks
