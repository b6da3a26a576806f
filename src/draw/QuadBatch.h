#pragma once
// What both batch renderers keep besides their own vertices: the queue counts, the GPU objects,
// the texture slots, and the one indexed draw call that empties the batch.
#include "draw/TextureSlots.h"

#include "fw/Buffer.h"
#include "fw/GlslProg.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ks::draw_detail {

struct QuadBatch {
    int cursor = 0;  // vertices written
    int indices = 0; // indices queued
    gl::VaoRef vao;
    gl::VboRef vbo;
    gl::VboRef ibo;
    gl::GlslProgRef program;
    TextureSlots slots;

    // The vertex array with an array buffer for `maxQuads` quads, whose attributes `setAttributes`
    // points while it is bound, and the index buffer of all those quads.
    void createBuffers(std::size_t vertexSize, int maxQuads, const std::function<void(const gl::Vao&)>& setAttributes);
    // Frees the GPU objects and the slots' textures; the batch is empty.
    void release();
    // Uploads the queued vertices, points the sampler array "textures" at units 0..max-1, sets the
    // matrix uniform, binds the slots and draws. Depth off; blended as colour over, keeping the
    // target's alpha. Needs a program.
    void draw(const void* vertices, std::size_t vertexSize, const std::string& matrixUniform) const;
    // A new batch; the slots' textures stay referenced until their slot is reused.
    void clear();
};

// Six indices per quad: v, v+1, v+2, v+2, v+3, v+1.
std::vector<std::uint32_t> quadIndices(int quads);

} // namespace ks::draw_detail
