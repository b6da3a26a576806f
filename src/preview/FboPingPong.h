#pragma once
// Two framebuffers of one size drawn into by turns: each new frame is drawn into one while the
// other holds the frame before. Their colour textures clamp at the edges. Main thread (GL).
#include "fw/Fbo.h"
#include "fw/Geometry.h"

namespace ks {

struct FboPingPong {
    // Both at the whole-pixel size; a side of 0 or less (or no number) drops both instead.
    void create(vec2 size);
    const gl::FboRef& getCurrent() const { return current ? second : first; }
    const gl::FboRef& getPrevious() const { return current ? first : second; }
    // The size of both, or 0 while either is missing.
    float getWidth() const;
    float getHeight() const;
    vec2 getSize() const { return vec2(getWidth(), getHeight()); }
    bool exist() const { return first && second; }
    // The newest frame cleared to black; nothing while the framebuffers are missing.
    void clearCurrent();

    // Which one holds the newest frame: false the first, true the second.
    bool current = false;
    // Missing: never made, or the last size was below one pixel.
    bool invalid = true;
    gl::FboRef first;
    gl::FboRef second;
};

} // namespace ks
