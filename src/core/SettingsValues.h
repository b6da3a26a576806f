#pragma once
// Process-wide preferences that the panels using them read and write directly; `Settings`
// copies them in from "setting.json" at start-up and writes them all back on every save.
// The dialog folders and the project's saved state are with the view state (app/ViewState.h).
#include <string>

namespace ks {

extern int libraryContent;
// Elements drawn column by column on the timeline: 0 never, 1 always, 2 only where it shows.
extern int realtimeDisplay;
extern bool connectedDevicesOnly;
extern bool discreteColors;
extern bool dontShowUpFwIntro;
extern bool checkDevVersion;
extern bool oscStatus;
// Day number (days since 1970-01-01 UTC) the update notice was last put off; 0 when never.
extern int checkVersionTimestamp;
// Track view modes: 0 none, 1 collapsed, 2 all, 3 group only.
extern int globTrackView;
extern int globTrackViewOption;
// Application time (s) of the last autosave or autosave restore; -1 before any.
extern double lastAutosaveTime;
// The online pattern service, set by whoever deploys the application (nothing in the program
// names it): its address ending in "/api/v1", its API key and the name shown for it (empty: the
// address's host). Read once when the online page is built.
extern std::string patternServiceAddress;
extern std::string patternServiceKey;
// Unlocks the device configuration in the service dialog; an interface lock, not a protection.
inline constexpr const char* defaultConfigPassword = "quovimbel";
// Setting "configPassword"; empty means the default.
extern std::string configPassword;
extern std::string patternServiceDomain;

} // namespace ks
