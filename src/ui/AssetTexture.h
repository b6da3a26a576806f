#pragma once
// A picture from the assets loaded on its first use and shared from then on; made again when the
// graphics context was replaced. A missing or undecodable file leaves it empty (drawing an
// empty texture draws nothing) and is logged once. Main thread only.
#include "fw/Texture.h"

#include <string>

namespace ks {

class AssetTexture {
public:
    explicit AssetTexture(std::string name);
    const gl::TextureRef& get();

private:
    std::string name;
    gl::TextureRef texture;
    unsigned epoch = 0;
    bool tried = false;
};

} // namespace ks
