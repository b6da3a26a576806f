#pragma once
// Places in the firmware batch window (800 x 544, centred in the 1280 x 800 main window), in the
// main window's points, for window tests.
#include "fw/Geometry.h"

#include <glm/vec2.hpp>

namespace ks::test {

// The first row's update button and status column.
inline const glm::ivec2 kFirstRowUpdate{942, 430};
inline const fw::Area kFirstRowStatus(812, 420, 920, 440);
// The status line in the footer below the list, up to three lines of 300 points left of the
// footer's buttons.
inline const fw::Area kFooterStatus(336, 604, 636, 662);

} // namespace ks::test
