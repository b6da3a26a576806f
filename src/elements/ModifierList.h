#pragma once
// The chain of modifiers of an image element, applied in order with two framebuffers in turn:
// the caller's, which ends up holding the newest result, and the chain's own.
#include "elements/ElementModifier.h"

#include <memory>
#include <vector>

namespace ks {

class ModifierList {
public:
    void clear();
    void add(std::shared_ptr<ElementModifier> modifier);
    // Anything beyond a lone adjustments modifier: the export then reads the rendered picture.
    bool hasActiveModifiers() const;
    // The first curvature modifier's column count; without one the last output width.
    double getColumnCount() const;
    // Asks the modifiers in order and stops at the first change.
    bool checkChanged();
    // Draws `input` through the chain into `fbo`, which may be replaced by one of another size.
    void apply(const gl::TextureRef& input, gl::FboRef& fbo);

    gl::FboRef fbo;
    ivec2 outputSize{1, 1};
    std::vector<std::shared_ptr<ElementModifier>> modifiers;
};

} // namespace ks
