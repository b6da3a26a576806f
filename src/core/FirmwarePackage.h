#pragma once
// The installed firmware package as the about box shows it: "Firmware package: " and the
// library description's timestamp, set whenever the firmware library reads its description;
// empty before. Main thread.
#include <string>

namespace ks {

extern std::string firmwarePackageText;

} // namespace ks
