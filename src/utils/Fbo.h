#pragma once
// Texture and framebuffer sizes the graphics card accepts.
#include <glm/vec2.hpp>

namespace ks {

// Largest texture side used; 8192 until start-up reads the card's limit.
extern int maxTextureSize;

} // namespace ks

namespace ks::utils {

// Each side brought into 1 .. maxTextureSize.
glm::ivec2 clampToMaxTextureSize(const glm::ivec2& size);

} // namespace ks::utils
