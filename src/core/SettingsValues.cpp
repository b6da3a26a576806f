/*
 * Gives each preference the value it holds until something writes it; both track view modes, for
 * instance, begin at 3, group only.
 */
#include "core/SettingsValues.h"

namespace ks {

int libraryContent = 0;
int realtimeDisplay = 2;
bool connectedDevicesOnly = false;
bool discreteColors = false;
bool dontShowUpFwIntro = false;
bool checkDevVersion = false;
bool oscStatus = false;
int checkVersionTimestamp = 0;
int globTrackView = 3;
int globTrackViewOption = 3;
double lastAutosaveTime = -1.0;
std::string patternServiceAddress;
std::string patternServiceKey;
std::string configPassword;
std::string patternServiceDomain;

} // namespace ks
