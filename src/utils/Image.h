#pragma once
// Picture helpers of the image store and the library: content hash and height-fitted copies.
#include "fw/Surface.h"

#include <cstdint>

namespace ks::utils {

// MurmurHash3 (x86 32-bit, seed 42) over the picture's pixel bytes taken as one block.
uint32_t imageHash(const fw::Surface& surface);

// A copy `height` pixels high keeping the aspect ratio, its width cut to a whole number and kept
// within 1 .. maxTextureSize; box filtered from sources at most 40 pixels high, else triangle.
// A source more than twice as large as the copy in a direction is first averaged in blocks.
fw::Surface resizeSurfaceToHeight(const fw::Surface& source, int height);

} // namespace ks::utils
