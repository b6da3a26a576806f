/*
 * Defines the view and project state and the few functions that keep it consistent. Zoom changes
 * go through a clamp, which keeps the scale above zero for the conversions between time and
 * pixels. The window title is rebuilt from the current state and passed on only when it differs
 * from the last one.
 */
#include "core/ViewState.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/Constants.h"
#include "fw/App.h"
#include "utils/Text.h"

#include <algorithm>
#include <cmath>

namespace ks {

std::atomic<bool> projectUntitled{true};
std::atomic<bool> projectSaved{true};
// One pixel per millisecond until the zoom is set or reset; resetTimelineZoom uses a different
// value, 0.009999.
float timelineZoom = 1.0f;
int visibleStartTime = 0;
int visibleEndTime = 60000;
double lastSaveTime = 0.0;
std::filesystem::path projectPath;
std::string windowTitle;
std::string lastWindowTitle;
int blinkCounter = 0;
bool blinkOn = false;
bool isPlaying = false;
bool isRepeat = false;
float timelineOffsetX = 0.0f;
int currentTime = 0;
int showStartTime = 0;
int showEndTime = 0;
int musicLength = 0;
bool isDeviceSync = false;
bool isShowEndDragged = false;
bool showMarkers = true;
std::vector<Marker> timeMarkers;
bool snapToCursor = true;
bool snapToShowStart = true;
bool snapToShowEnd = true;
int mouseTime = 0;
int currentBank = 0;
int brightnessLevel = 5;

std::filesystem::path appDataDir;
std::filesystem::path globTmpDir;
std::filesystem::path paviraCacheDir;
std::filesystem::path defaultLibDir;
std::filesystem::path libraryDir;
std::filesystem::path openProjectDir;
std::filesystem::path saveProjectDir;
std::filesystem::path importProjectDir;
std::filesystem::path importImgDir;
std::filesystem::path musicDir;
std::filesystem::path videoDir;
std::filesystem::path exportDir;
std::filesystem::path configPath;

std::string composeWindowTitle()
{
    windowTitle = appTitle + appVersion + " " + appPlatform + "- " + utils::replaceNonAscii(projectPath.filename(), '?');
    if (!projectSaved)
        windowTitle += " (unsaved)";
    return windowTitle;
}

void updateWindowTitle()
{
    std::string title = composeWindowTitle();
    if (title == lastWindowTitle)
        return;
    lastWindowTitle = title;
    if (auto* app = fw::App::get())
        app->setTitle(title);
}

void tickBlink()
{
    ++blinkCounter;
    // One phase lasts 20 frames, so a full on and off cycle takes 40.
    if (blinkCounter % 20 == 0)
        blinkOn = !blinkOn;
}

void setTimelineZoom(float zoom)
{
    // An empty visible range fitted to nothing gives 0/0; keep the zoom we have.
    if (std::isnan(zoom))
        return;
    // std::clamp would let NaN through, hence the test above; an infinite zoom does end at a
    // limit.
    timelineZoom = std::clamp(zoom, minTimelineZoom, maxTimelineZoom);
}

void fitTimelineZoom(int n)
{
    // Visible time times zoom is the width in pixels. With 0 to 60000 ms at 0.01 that is 600
    // pixels, and n = 29999 gives 600 / 30000 = 0.02.
    setTimelineZoom(static_cast<float>(visibleEndTime - visibleStartTime) * timelineZoom / static_cast<float>(n + 1));
}

void resetTimelineZoom()
{
    timelineZoom = defaultTimelineZoom;
}

// Zoom, visible range, project path, bank and brightness are not touched and carry over.
void resetProjectGlobals()
{
    projectUntitled.exchange(true);
    // Until this flag is set again, the title ends in " (unsaved)".
    projectSaved.exchange(false);
    lastSaveTime = 0.0;
    blinkCounter = 0;
    isPlaying = false;
    isRepeat = false;
    timelineOffsetX = 0.0f;
    currentTime = 0;
    showStartTime = 0;
    showEndTime = 0;
    musicLength = 0;
    mouseTime = 0;
    showMarkers = true;
    timeMarkers.clear();
}

namespace utils {

float timeToPixels(int ms)
{
    return static_cast<float>(ms) * timelineZoom;
}

int pixelsToTime(float px)
{
    float ms = px / timelineZoom;
    // Halves round upwards for negative times too: 2.5 gives 3 and -2.5 gives -2.
    double rounded = std::floor(static_cast<double>(ms) + 0.5);
    // Clamped while still a double, because converting a value outside the int range is undefined.
    return static_cast<int>(std::clamp(rounded, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

} // namespace utils

} // namespace ks
