#include "comm/DeviceMakers.h"

namespace ks {

DeviceMakers DeviceMakers::builtIn()
{
    // Each device kind adds its makers here as it is built.
    return {};
}

} // namespace ks
