#pragma once
#include <cstdint>

namespace ks {

// The kind of remote controller, fixed when discovery makes the device.
enum class RemoteType : int32_t { Classic = 0, New = 1, Pro = 2 };

} // namespace ks
