#pragma once
// Changing every colour of a picture by a function of the colour alone (the export's colour
// adjustments), working out each colour once while it is remembered.
#include "fw/Surface.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ks::utils {

// Colours packed with red in the low byte, green and blue above it.
using ColorChange = std::function<void(std::uint32_t* colors, std::size_t count)>;

// Replaces the red, green and blue of every pixel (alpha stays) by what `change` makes of them.
// `change` gets the colours not seen lately, many at a time, and turns each into its result in
// place; a colour's result must depend on that colour alone. Pixels that repeat the pixel to
// their left, the one above or a colour in a memo of recent ones take the result already known.
void mapColors(Surface& surface, const ColorChange& change);

} // namespace ks::utils
