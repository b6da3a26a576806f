/*
 * Loads the picture at the first get and again only after the context epoch changes.
 */
#include "ui/AssetTexture.h"

#include "fw/Assets.h"
#include "fw/Image.h"
#include "fw/Log.h"

#include <exception>

namespace ks {

AssetTexture::AssetTexture(std::string name_) : name(std::move(name_)) {}

const gl::TextureRef& AssetTexture::get()
{
    // Tests the attempt, not the texture, so a failed load is not repeated at every call within
    // one epoch.
    if (tried && epoch == gl::getContextEpoch())
        return texture;
    tried = true;
    epoch = gl::getContextEpoch();
    texture.reset();
    try {
        const fw::DataSourceRef source = fw::loadAsset(name);
        texture = gl::Texture::create(fw::loadImage(source->bytes.data(), source->bytes.size()));
    } catch (const std::exception& e) {
        KS_LOG_E("interface picture " << name << " not loaded: " << e.what());
    }
    return texture;
}

} // namespace ks
