/*
 * Reads one message argument as an optional number, testing index and type before fetching the
 * value.
 */
#include "osc/OscArguments.h"

#include <cmath>

namespace ks {

std::optional<int> givenInt(const osc::Message& message, size_t index)
{
    if (index >= message.getNumArgs() || message.getArgType(index) != osc::ArgType::INTEGER_32)
        return std::nullopt;
    const int value = message.getInt32(index);
    return value == -1 ? std::nullopt : std::optional<int>(value);
}

std::optional<float> givenFloat(const osc::Message& message, size_t index)
{
    if (index >= message.getNumArgs() || message.getArgType(index) != osc::ArgType::FLOAT)
        return std::nullopt;
    const float value = message.getFloat(index);
    // The comparison is exact, so -0.5 is a given value; NaN and the infinities are caught by
    // isfinite.
    return value == -1.0f || !std::isfinite(value) ? std::nullopt : std::optional<float>(value);
}

} // namespace ks
