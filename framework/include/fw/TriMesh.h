/*
 * Holds a mesh as flat float arrays, one per vertex attribute, with a separate list of triangle
 * indices. The format handed over at construction says how many floats a vertex takes in each
 * array. The vertex count is worked out from the positions alone, so the lengths of the other
 * arrays do not affect it.
 */
#pragma once
// Triangles in CPU memory: positions (2 or 3 components) with optional normals, texture
// coordinates and colours, and 32-bit indices. Drawn by gl::draw (fw/GlDraw.h).
#include "fw/Color.h"
#include "fw/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ks::fw {

class TriMesh;
using TriMeshRef = std::shared_ptr<TriMesh>;

// Floats per vertex for each attribute, where 0 leaves the attribute out. The setters return the
// object itself so that calls chain: TriMeshFormat().positions(2).colors() gives 2, 0, 0 and 4.
struct TriMeshFormat {
    int positionDims = 3;
    int normalDims = 0;
    int texCoord0Dims = 0;
    int colorDims = 0;

    TriMeshFormat& positions(int dims = 3) { positionDims = dims; return *this; }
    TriMeshFormat& normals() { normalDims = 3; return *this; }
    TriMeshFormat& texCoords0(int dims = 2) { texCoord0Dims = dims; return *this; }
    TriMeshFormat& colors(int dims = 4) { colorDims = dims; return *this; }
};

class TriMesh {
public:
    using Format = TriMeshFormat;

    explicit TriMesh(const Format& format = Format()) : format_(format) {}
    static TriMeshRef create(const Format& format = Format()) { return std::make_shared<TriMesh>(format); }

    const Format& getFormat() const { return format_; }
    void clear();

    void appendPosition(const vec2& p);
    void appendPosition(const vec3& p);
    void appendNormal(const vec3& n);
    void appendTexCoord0(const vec2& t);
    void appendColorRgba(const ColorA& c);
    void appendColorRgb(const Color& c);
    void appendTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);

    // 12 floats are 4 vertices with 3 components but 6 with 2. The test keeps a format without
    // positions from dividing by zero.
    std::size_t getNumVertices() const { return format_.positionDims ? positions_.size() / format_.positionDims : 0; }
    std::size_t getNumIndices() const { return indices_.size(); }
    // Whole triangles only: 7 indices count as 2.
    std::size_t getNumTriangles() const { return indices_.size() / 3; }
    // Position i widened to 3 components (z = 0 for 2-component meshes).
    vec3 getPosition(std::size_t i) const;
    vec2 getTexCoord0(std::size_t i) const;

    // These hand out the mesh's own arrays, not copies, so the references must not outlive the
    // mesh.
    const std::vector<float>& getPositionData() const { return positions_; }
    const std::vector<float>& getNormalData() const { return normals_; }
    const std::vector<float>& getTexCoord0Data() const { return texCoords0_; }
    const std::vector<float>& getColorData() const { return colors_; }
    const std::vector<std::uint32_t>& getIndices() const { return indices_; }

private:
    Format format_;
    std::vector<float> positions_;
    std::vector<float> normals_;
    std::vector<float> texCoords0_;
    std::vector<float> colors_;
    std::vector<std::uint32_t> indices_;
};

} // namespace ks::fw

namespace ks {
using fw::TriMesh;
using fw::TriMeshRef;
} // namespace ks
