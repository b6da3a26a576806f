#include "core/UpdateSwitches.h"

namespace ks {

bool ignoreVersionStatus = false;

} // namespace ks
