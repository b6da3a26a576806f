#pragma once
// The device indicator of the status bar: 410 points left of the bar's right-hand edge, grey
// with no device, green when connected, amber on a warning.
#include "timeline/StatusBar.h"

#include <memory>

namespace ks {

class DeviceList;

StatusBar::IndicatorMaker statusBarIndicator(std::shared_ptr<DeviceList> deviceList);

} // namespace ks
