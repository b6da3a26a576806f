#pragma once
// What the user is looking at and the state of the open project: plain process-wide values,
// used on the main thread (except the two atomic project flags, which the project save and
// open threads also write).
#include <atomic>
#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

namespace ks {

// A time-ruler marker. The show's change check compares `time` with `committedTime` and copies it
// over; `snapTarget` is false while the marker itself is dragged.
struct Marker {
    int32_t time = 0;
    int32_t committedTime = 0;
    bool selected = false;
    bool snapTarget = true;
};

// Builds the title from the constants, the project file name and the saved state, keeps it in
// `windowTitle` and returns it.
std::string composeWindowTitle();
// Sets the composed title on the application window when it changed since the last call.
void updateWindowTitle();
// Counts a frame; the caret blink phase flips every 20 frames.
void tickBlink();
// Timeline zoom in pixels per millisecond, kept within [0.0008, 20.8].
void setTimelineZoom(float zoom);
// Zooms so that a duration of n + 1 ms fills the width now visible.
void fitTimelineZoom(int n);
void resetTimelineZoom();
// A new or opened project starts from these values.
void resetProjectGlobals();

inline constexpr float minTimelineZoom = 0.0008f;
inline constexpr float maxTimelineZoom = 20.8f;
inline constexpr float defaultTimelineZoom = 0.009999f;

// The project has no file yet: Save behaves like Save As.
extern std::atomic<bool> projectUntitled;
// No change since the last save or open.
extern std::atomic<bool> projectSaved;
extern float timelineZoom;
extern int visibleStartTime;
extern int visibleEndTime;
// Application time (s) of the last save or open.
extern double lastSaveTime;
// The open project file; its name is shown in the window title.
extern std::filesystem::path projectPath;
extern std::string windowTitle;
extern std::string lastWindowTitle;
extern int blinkCounter;
extern bool blinkOn;
extern bool isPlaying;
extern bool isRepeat;
// Window x of time 0 of the track area.
extern float timelineOffsetX;
extern int currentTime;
extern int showStartTime;
// 0: no end set.
extern int showEndTime;
extern int musicLength;
extern int mouseTime;
// Playback was started together with the connected devices.
extern bool isDeviceSync;
// The ruler is dragging the end of the play range.
extern bool isShowEndDragged;
// Markers are drawn, clicked and snapped to.
extern bool showMarkers;
// Sorted by time, at most one marker per time.
extern std::vector<Marker> timeMarkers;
// What the timeline's snapping may snap to; each is false while the ruler drags that point.
extern bool snapToCursor;
extern bool snapToShowStart;
extern bool snapToShowEnd;
// Bank (0..3) that play commands start.
extern int currentBank;
// Brightness level 0..5 sent with play commands.
extern int brightnessLevel;

// Folders of the file dialogs, the library, the temporary area and the application data.
extern std::filesystem::path appDataDir;
extern std::filesystem::path globTmpDir;
extern std::filesystem::path paviraCacheDir;
extern std::filesystem::path defaultLibDir;
extern std::filesystem::path libraryDir;
extern std::filesystem::path openProjectDir;
extern std::filesystem::path saveProjectDir;
extern std::filesystem::path importProjectDir;
extern std::filesystem::path importImgDir;
extern std::filesystem::path musicDir;
extern std::filesystem::path videoDir;
extern std::filesystem::path exportDir;
extern std::filesystem::path configPath;


namespace utils {
// Timeline position in pixels of a time (ms) at the current `timelineZoom`, and back (rounded).
// Main thread.
float timeToPixels(int ms);
int pixelsToTime(float px);
} // namespace utils

} // namespace ks
