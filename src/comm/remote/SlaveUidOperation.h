#pragma once
// What a batch update's list answers when the remote's updater finds a radio prop waiting in its
// boot loader: update this one, send it back to its application, or switch it off.
#include "utils/HexUint.h"

#include <functional>

namespace ks {

enum class SlaveUidOperation { UseThis = 0, SwitchToApp = 1, TurnOff = 2 };

// The list's uid check: the prop's uid and the device kind, which the check may change to the
// kind of the entry it switches to.
using SlaveUidCheck = std::function<SlaveUidOperation(utils::HexUint uid, int& kind)>;

} // namespace ks
