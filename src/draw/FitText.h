#pragma once
// Text cut to a width measured with the regular interface font.
#include "utils/Text.h"

#include <string>

namespace ks::utils {

// `text` cut byte by byte until it fits `maxWidth` points, with "..." appended when addDots.
// Measures with Draw::textWidth: main thread.
std::string fitText(const std::string& text, bool addDots, float maxWidth, float fontSize);

} // namespace ks::utils
