#pragma once
// How the receiver reads a message's arguments: an argument of another type, or -1, counts as
// not given. Shared by the address table and the inbox, which tells the forms of an address
// apart by them.
#include "osc/OscMessage.h"

#include <cstddef>
#include <optional>

namespace ks {

std::optional<int> givenInt(const osc::Message& message, size_t index);
// Not finite counts as not given too.
std::optional<float> givenFloat(const osc::Message& message, size_t index);

} // namespace ks
