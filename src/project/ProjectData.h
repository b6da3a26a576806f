#pragma once
// What one save writes: a copy of the show and of every setting the document keeps, taken on the
// main thread. The save thread owns it and never touches the live show or live settings.
#include "core/ViewState.h"
#include "images/ImageBuffer.h"
#include "model/TrackFilter.h"
#include "model/TrackGroup.h"
#include "model/TrackViewItem.h"
#include "project/SaveNote.h"
#include "props/DeviceConfig.h"

#include "fw/JsonTree.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ks {

// The preview values of a project, in the document's order.
struct PreviewValues {
    int previewMode = 0;
    float previewPoiRpm = 140.0f;
    float previewHoopRpm = 90.0f;
    float previewClubRpm = 85.0f;
    float previewBuugengRpm = 40.0f;
    float previewFanRpm = 125.0f;
    float previewWandRpm = 60.0f;
    float previewWheelRpm = 50.0f;
    float previewStaffRpm = 120.0f;
    float previewDragonRpm = 180.0f;
    bool previewFlipBuugeng = false;
    bool previewFlipClub = false;
    bool previewPlay = true;
    bool displayVideo = false;
};

struct ProjectData {
    int start = 0;
    int end = 0;
    bool repeat = false;
    int realtimePreview = 0;
    bool discreteColors = false;
    std::vector<Marker> markers;
    std::string library;

    std::filesystem::path musicPath;
    std::string musicName;
    int audioOffset = 0;
    float audioScale = 1.0f;
    float audioVolume = 100.0f;
    bool audioMute = false;

    std::filesystem::path videoPath;
    int videoOffset = 0;
    float videoScale = 0.0f;
    float videoVolume = 100.0f;
    bool videoMute = false;

    std::vector<Image> images;
    std::vector<TrackGroupRef> groups;
    std::vector<FilterData> filters;
    std::vector<TrackViewItem::UiParams> viewItems;
    bool fixedTrackOrder = false;
    DeviceConfig customDevice;

    // Live settings of the main thread that the "solution" object writes.
    int trackViewActive = 3;
    int trackViewOption = 3;
    int libraryContent = 0;
    PreviewValues preview;
    fw::JsonTree colorHistory;
    fw::JsonTree favoriteColors = fw::JsonTree::makeObject();

    // When the show was copied, and for an autosave the file it came from.
    SaveNote note;
};

} // namespace ks
