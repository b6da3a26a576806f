#pragma once
// What an import offers from another project archive and what the user chose of it. Filled on the
// main thread, read by the import thread while it runs, cleared on the main thread again.
#include "files/RunFolders.h"
#include "project/DocumentRecords.h"

#include "fw/JsonTree.h"
#include "zip/ZipReader.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ks {

class ImportSelection {
public:
    struct Track {
        std::string name;
        // The group's position in "trackGroups", or in "tracks" of the track starting it.
        int index = 0;
        bool selected = false;
    };

    ImportSelection() = default;
    ~ImportSelection();
    ImportSelection(const ImportSelection&) = delete;
    ImportSelection& operator=(const ImportSelection&) = delete;

    // Empties everything and removes the folder; `tmpDir` keeps its value.
    void clear();
    // A new "KSC-import-" folder with its "images" folder, locked while it is used.
    void createTmpDir();
    void addTrack(const std::string& name, int index);
    void removeTmpDir();
    bool isSelected(int index) const;
    int selectedCount() const;

    int formatVersion = 0;
    std::filesystem::path tmpDir;
    ZipReader zip;
    fw::JsonTree document;
    DocumentRecords records;
    std::vector<Track> tracks;
    std::string audioFileName;
    int groupCountBefore = 0;
    bool hasMarkers = false;
    bool hasFilters = false;
    bool hasFavoriteColors = false;
    bool importAudio = false;
    bool importMarkers = false;
    bool importFilters = false;
    bool importFavoriteColors = false;
    // Read by the import thread and applied once the import finishes: a cancelled one changes
    // neither the music nor the favourite colours.
    std::optional<MediaRecord> music;
    bool favoriteColorsRead = false;

private:
    RunFolderLock tmpDirLock;
};

} // namespace ks
