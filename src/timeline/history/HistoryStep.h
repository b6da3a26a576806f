#pragma once
// One slot of the undo ring: a full snapshot of the show. Element clones belong to the slot
// alone; picture records share their pixels with the image store.
#include "core/ViewState.h"
#include "elements/AbstractElement.h"
#include "images/ImageBuffer.h"
#include "model/TrackViewItem.h"
#include "props/DeviceConfig.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ks {

struct HistoryTrack {
    bool selected = false;
    std::vector<AbstractElementRef> elements;
};

struct HistoryGroup {
    std::string name;
    DeviceConfig deviceConfig;
    bool selected = false;
    bool active = false;
    std::vector<HistoryTrack> tracks;
};

struct HistoryFilter {
    std::string name;
    // Indexes into the groups of the same step.
    std::vector<int> groupIds;
    std::vector<TrackViewItem::UiParams> uiParams;
};

struct HistoryStep {
    // Names the capture this slot holds, never reused in a run; 0 in a fresh slot.
    std::uint64_t serial = 0;
    // lastSaveTime stamped while the slot was current and the project saved; -1 when not.
    double saveTime = -1.0;
    int showStartTime = 0;
    int showEndTime = 0;
    int currentTime = 0;
    std::vector<Image> images;
    std::vector<Marker> markers;
    std::vector<HistoryGroup> groups;
    std::vector<HistoryFilter> filters;
    int activeFilter = -1;
    std::vector<TrackViewItem::UiParams> uiParams;
    // Show times (ms) at which the music and the video start.
    int audioOffset = 0;
    int videoOffset = 0;
    // The names of the music and the video files the show had; empty for none. A restore keeps
    // the files that play (and the step then names those): the names tell a change of them.
    std::filesystem::path musicFile;
    std::filesystem::path videoFile;
    // The step loaded, replaced or removed the music, the video.
    bool musicChange = false;
    bool videoChange = false;
};

} // namespace ks
