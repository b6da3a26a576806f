#pragma once
// The stack of render targets both batch renderers draw into: per target its size in points, its
// y-down orthographic projection and the translation of its origin. Also holds the display's
// content scale (device pixels per point). Static state, main thread only.
#include "fw/Geometry.h"

#include <cstddef>
#include <functional>

namespace ks {

class ViewStack {
public:
    // A new current target; the caller's point `origin` becomes its top-left corner. Flushes both
    // renderers first when the size or origin differs from the current target.
    static void push(vec2 size, vec2 origin);
    // Multiplies a translation into the current matrix (used by push).
    static void pushTranslation(vec2 translation);
    // Flushes both renderers, then drops the current target.
    static void pop();
    // Identity and (0, 0) while nothing is pushed.
    static const mat4& getMatrix();
    static vec2 getSize();
    static std::size_t getDepth();

    static void setContentScale(float scale);
    // Reads the window's content scale, stores it and clears the font cache.
    static void onContentScaleChanged();
    static float getContentScale();
    static float getInvContentScale();
    // Where onContentScaleChanged reads the window's content scale; the application sets it.
    static void setWindowContentScaleSource(std::function<float()> source);
};

} // namespace ks
