#pragma once
// Reads an older project file ("zpp", a JSON text with the folders "images" and "music" beside
// it) into the show as one track group of picture elements with its music and play range. Read
// only: Save turns such a project into an archive. Main thread; the read is done when
// `openProject` returns.
#include "project/LegacyDocument.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class MediaPlayback;
class Track;
class TrackList;

class LegacyProjectTree {
public:
    LegacyProjectTree(std::shared_ptr<TrackList> trackList, std::shared_ptr<MediaPlayback> mediaPlayback);

    // False when the read broke off (logged as "Error importing project."); what was read
    // before stays in the show.
    bool openProject(const std::filesystem::path& path);
    // Empty when the file would give a track group; otherwise what is wrong, naming the file.
    // Asked before the open show is given up.
    static std::string checkFile(const std::filesystem::path& path);
    void loadMusic(const std::filesystem::path& path, const LegacyDocument& document);
    // Store ids of the pictures found, in "buff" order; missing ones are left out.
    std::vector<int> loadImages(const std::filesystem::path& path, const LegacyDocument& document);
    void loadElements(const LegacyDocument& document, const std::shared_ptr<Track>& track, const std::vector<int>& ids);

private:
    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<MediaPlayback> mediaPlayback;
};

} // namespace ks
