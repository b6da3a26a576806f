#pragma once
// The application window's size in points, for code that sizes itself after the window.
#include "fw/App.h"

#include <glm/vec2.hpp>

namespace ks::utils {

// (0, 0) without a running application.
glm::ivec2 getWindowSize(const fw::App* app);

} // namespace ks::utils
