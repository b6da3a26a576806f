#include "core/FirmwarePackage.h"

namespace ks {

std::string firmwarePackageText;

} // namespace ks
