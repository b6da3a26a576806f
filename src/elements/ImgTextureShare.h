#pragma once
// The rendered pictures of image elements, shared. Elements that show the same picture texture
// through the same adjustment settings draw one framebuffer, so that memory follows the distinct
// pictures and settings of a show, not its elements. A share is made when the first of its
// elements is drawn and rendered once; it goes with the last element that holds it, since the
// registry keeps only weak references. Warped elements keep framebuffers of their own: their
// picture also depends on their own column time and prop.
//
// Main thread (GL): `acquire` and the rendering. Elements hold their share like a framebuffer.
#include "fw/Fbo.h"
#include "fw/Texture.h"

#include <array>
#include <compare>
#include <cstdint>
#include <memory>

namespace ks {

// What a rendering depends on: the picture texture and the adjustment values, as bit patterns so
// that every value (a NaN too) compares and orders.
struct ImgTextureKey {
    const gl::Texture* input = nullptr;
    std::array<std::uint64_t, 13> settings{};

    auto operator<=>(const ImgTextureKey&) const = default;
};

class ImgTextureShare {
public:
    // The live share of `key`, or a new one, not rendered yet, that holds `input`.
    static std::shared_ptr<ImgTextureShare> acquire(const ImgTextureKey& key, const gl::TextureRef& input);

    ImgTextureKey key;
    // Held so that the texture behind `key.input` lives as long as the share.
    gl::TextureRef input;
    // Null until the first element renders into it.
    gl::FboRef fbo;
};

} // namespace ks
