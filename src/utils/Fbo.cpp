#include "utils/Fbo.h"

#include <algorithm>

namespace ks {

int maxTextureSize = 8192;

} // namespace ks

namespace ks::utils {

glm::ivec2 clampToMaxTextureSize(const glm::ivec2& size)
{
    return {std::clamp(size.x, 1, std::max(1, maxTextureSize)), std::clamp(size.y, 1, std::max(1, maxTextureSize))};
}

} // namespace ks::utils
