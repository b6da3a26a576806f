#pragma once
// The texture slot table shared by both batch renderers: up to 32 textures per batch, found by
// identity, each bound to the texture unit of its slot at flush time.
#include "fw/Texture.h"

#include <array>

namespace ks::draw_detail {

class TextureSlots {
public:
    static constexpr int kCapacity = 32;

    int max() const { return max_; }
    void setMax(int n) { max_ = n < 1 ? 1 : (n > kCapacity ? kCapacity : n); }
    int inUse() const { return used_; }
    bool full() const { return used_ >= max_; }

    // Slot holding this texture in the current batch, or -1.
    int find(const gl::Texture* texture) const
    {
        for (int i = 0; i < used_; ++i)
            if (refs_[i].get() == texture)
                return i;
        return -1;
    }
    // Takes the next free slot; the caller flushes first when full().
    int assign(const gl::TextureRef& texture)
    {
        refs_[used_] = texture;
        return used_++;
    }
    void bindAll() const
    {
        for (int i = 0; i < used_; ++i)
            refs_[i]->bind(static_cast<GLuint>(i));
    }
    void unbindAll() const
    {
        for (int i = 0; i < used_; ++i)
            refs_[i]->unbind(static_cast<GLuint>(i));
        glActiveTexture(GL_TEXTURE0);
    }
    // A new batch; the references stay until their slot is reused.
    void reset() { used_ = 0; }
    void releaseAll()
    {
        for (auto& r : refs_)
            r.reset();
        used_ = 0;
    }

private:
    std::array<gl::TextureRef, kCapacity> refs_{};
    int used_ = 0;
    int max_ = 16;
};

} // namespace ks::draw_detail
