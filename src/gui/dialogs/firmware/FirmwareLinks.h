#pragma once
// Where the firmware screens' "PDF manual" buttons lead.
#include "core/Constants.h"

#include <string>

namespace ks {

inline const std::string firmwareSupportUrl = makerSite + "/support/firmware";

} // namespace ks
