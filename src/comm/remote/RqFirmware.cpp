#include "comm/remote/RqFirmware.h"

#include "fw/Log.h"

namespace ks {

bool RqFirmware::isHsrUpdateEnabled() const
{
    if (remoteKind == RemoteType::Classic) {
        KS_LOG_I("Old remote not support HSR update");
        return false;
    }
    // A date not told yet (-1) is no newer remote.
    return firmwareDate > 20241003;
}

} // namespace ks
