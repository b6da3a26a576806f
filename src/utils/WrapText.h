#pragma once
// Text broken into lines that fit a width: at its own line ends, then between words, and inside a
// word only when the word alone is wider than the line.
#include "utils/Text.h"

#include <string>
#include <vector>

namespace ks::utils {

// Each line fits `maxWidth` points as `measure` gives them (a line of one character always counts
// as fitting); an empty paragraph stays an empty line. A multi-byte character is never split.
std::vector<std::string> wrapText(const std::string& text, float maxWidth, float fontSize, const TextWidthFn& measure);

} // namespace ks::utils
