/*
 * Holds the GPU side of a quad batch: a vertex buffer refilled at each draw and an index buffer
 * written once for the largest batch. createBuffers must have run and program must be set before
 * draw. draw uploads cursor vertices and draws the given number of indices but changes neither
 * count, so the caller has to call clear before queueing the next batch.
 */
#include "draw/QuadBatch.h"

#include "draw/ViewStack.h"

#include "fw/GlState.h"

#include <numeric>

namespace ks::draw_detail {

void QuadBatch::createBuffers(std::size_t vertexSize, int maxQuads,
                              const std::function<void(const gl::Vao&)>& setAttributes)
{
    vao = gl::Vao::create();
    // The index buffer is bound while the vertex array is: the array keeps it.
    gl::ScopedVao bindVao(vao);
    // Only reserves storage, four vertices per quad: 10000 quads of 88 bytes take 3,520,000 bytes.
    // cursor must stay within maxQuads * 4, or the upload in draw would not fit.
    vbo = gl::Vbo::create(GL_ARRAY_BUFFER, vertexSize * static_cast<std::size_t>(maxQuads) * 4, nullptr,
                          GL_DYNAMIC_DRAW);
    {
        gl::ScopedBuffer bindVbo(vbo);
        setAttributes(*vao);
    }
    const auto idx = quadIndices(maxQuads);
    ibo = gl::Vbo::create(GL_ELEMENT_ARRAY_BUFFER, idx.size() * sizeof(std::uint32_t), idx.data(), GL_STATIC_DRAW);
}

void QuadBatch::release()
{
    // clear only resets the counts; releaseAll is what drops the texture references.
    clear();
    slots.releaseAll();
    program.reset();
    vao.reset();
    vbo.reset();
    ibo.reset();
}

void QuadBatch::draw(const void* vertices, std::size_t vertexSize, const std::string& matrixUniform) const
{
    gl::ScopedGlslProg bindProg(program);
    gl::ScopedVao bindVao(vao);
    gl::ScopedDepth depth(false, false);
    gl::ScopedBlendKeepAlpha blend;
    vbo->bufferSubData(0, vertexSize * static_cast<std::size_t>(cursor), vertices);
    std::vector<int> units(static_cast<std::size_t>(slots.max()));
    std::iota(units.begin(), units.end(), 0);
    program->uniform("textures", units.data(), static_cast<int>(units.size()));
    program->uniform(matrixUniform, ViewStack::getMatrix());
    slots.bindAll();
    glDrawElements(GL_TRIANGLES, indices, GL_UNSIGNED_INT, nullptr);
    slots.unbindAll();
}

void QuadBatch::clear()
{
    slots.reset();
    indices = 0;
    cursor = 0;
}

std::vector<std::uint32_t> quadIndices(int quads)
{
    std::vector<std::uint32_t> idx;
    idx.reserve(static_cast<std::size_t>(quads) * 6);
    for (std::uint32_t q = 0; q < static_cast<std::uint32_t>(quads); ++q) {
        const std::uint32_t v = q * 4;
        // Quad 1 yields 4, 5, 6, 6, 7, 5. The triangles share the edge from v+1 to v+2, so those
        // two vertices have to be opposite corners.
        idx.insert(idx.end(), {v, v + 1, v + 2, v + 2, v + 3, v + 1});
    }
    return idx;
}

} // namespace ks::draw_detail
