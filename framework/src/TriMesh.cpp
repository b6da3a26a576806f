/*
 * Collects mesh data in flat arrays, one per attribute plus the triangle indices. format_ decides
 * how many floats a position or colour takes, so it must not change while the arrays hold data;
 * clear empties them and leaves it alone.
 */
#include "fw/TriMesh.h"

namespace ks::fw {

void TriMesh::clear()
{
    positions_.clear();
    normals_.clear();
    texCoords0_.clear();
    colors_.clear();
    indices_.clear();
}

void TriMesh::appendPosition(const vec2& p)
{
    positions_.push_back(p.x);
    positions_.push_back(p.y);
    // A 2D point in a 3D mesh gets z = 0, keeping the stride that getPosition counts on.
    if (format_.positionDims >= 3)
        positions_.push_back(0.0f);
}

void TriMesh::appendPosition(const vec3& p)
{
    positions_.push_back(p.x);
    positions_.push_back(p.y);
    if (format_.positionDims >= 3)
        positions_.push_back(p.z);
}

void TriMesh::appendNormal(const vec3& n)
{
    normals_.insert(normals_.end(), {n.x, n.y, n.z});
}

void TriMesh::appendTexCoord0(const vec2& t)
{
    texCoords0_.insert(texCoords0_.end(), {t.x, t.y});
}

void TriMesh::appendColorRgba(const ColorA& c)
{
    colors_.insert(colors_.end(), {c.r, c.g, c.b});
    // With three colour components the alpha is dropped.
    if (format_.colorDims >= 4)
        colors_.push_back(c.a);
}

void TriMesh::appendColorRgb(const Color& c)
{
    appendColorRgba(ColorA(c, 1.0f));
}

void TriMesh::appendTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    indices_.insert(indices_.end(), {a, b, c});
}

vec3 TriMesh::getPosition(std::size_t i) const
{
    const int d = format_.positionDims;
    // With 3 floats per position, vertex 2 starts at float 6. i must be an existing vertex.
    const float* p = positions_.data() + i * d;
    return vec3(p[0], p[1], d >= 3 ? p[2] : 0.0f);
}

vec2 TriMesh::getTexCoord0(std::size_t i) const
{
    const int d = format_.texCoord0Dims;
    return vec2(texCoords0_[i * d], texCoords0_[i * d + 1]);
}

} // namespace ks::fw
