/*
 * Reads the window size through the application pointer, tolerating null.
 */
#include "utils/WindowSize.h"

namespace ks::utils {

glm::ivec2 getWindowSize(const fw::App* app)
{
    return app ? app->getWindowSize() : glm::ivec2(0);
}

} // namespace ks::utils
