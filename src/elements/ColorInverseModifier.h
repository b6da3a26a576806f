/*
 * A modifier without settings: it keeps the input's size and reports no changes, so its result
 * follows from the input alone.
 */
#pragma once
// Inverts the colours of its input.
#include "elements/ElementModifier.h"

namespace ks {

class ColorInverseModifier final : public ElementModifier {
public:
    ColorInverseModifier() = default;

    void apply(const gl::TextureRef& input, const gl::FboRef& output) override;
    bool checkChanged() override { return false; }
    ivec2 getOutputSize(int32_t width, int32_t height) override { return {width, height}; }
    gl::GlslProgRef getShader() override;
};

} // namespace ks
