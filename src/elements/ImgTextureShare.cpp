#include "elements/ImgTextureShare.h"

#include <map>

namespace ks {

std::shared_ptr<ImgTextureShare> ImgTextureShare::acquire(const ImgTextureKey& key, const gl::TextureRef& input)
{
    static std::map<ImgTextureKey, std::weak_ptr<ImgTextureShare>> shares;
    static std::size_t sinceSweep = 0;
    // Forgets the shares whose elements have all gone, now and then, so the map stays small.
    if (++sinceSweep > 64 && sinceSweep > shares.size()) {
        std::erase_if(shares, [](const auto& entry) { return entry.second.expired(); });
        sinceSweep = 0;
    }
    std::weak_ptr<ImgTextureShare>& slot = shares[key];
    if (auto live = slot.lock())
        return live;
    auto share = std::make_shared<ImgTextureShare>();
    share->key = key;
    share->input = input;
    slot = share;
    return share;
}

} // namespace ks
