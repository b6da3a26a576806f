#pragma once
// Immediate draw helpers over the matrix stack of fw/GlState.h. They draw with the program bound
// now (filling its ci* matrix uniforms), or with a plain program in the current colour when none
// is bound; attributes follow the locations of fw/GlslProg.h.
#include "fw/Color.h"
#include "fw/Geometry.h"
#include "fw/Texture.h"
#include "fw/TriMesh.h"

namespace ks::fw::gl {

// Fills ciModelViewProjection, ciModelView, ciModelMatrix, ciViewMatrix and ciProjectionMatrix of
// the program bound now, where it has them.
void setDefaultShaderVars();

// The current colour: the vertex colour (ciColor) of meshes without colours of their own, and
// what the plain program draws. White until set.
void color(const ColorA& c);
void color(const Color& c);
ColorA getCurrentColor();

// Restores the current colour it found.
class ScopedColor {
public:
    ScopedColor() : saved_(getCurrentColor()) {}
    explicit ScopedColor(const ColorA& c) : saved_(getCurrentColor()) { color(c); }
    ~ScopedColor() { color(saved_); }
    ScopedColor(const ScopedColor&) = delete;
    ScopedColor& operator=(const ScopedColor&) = delete;

private:
    ColorA saved_;
};

// A rectangle with texture coordinates uvUpperLeft at (x1, y1) and uvLowerRight at (x2, y2).
void drawSolidRect(const Rectf& rect, const vec2& uvUpperLeft = vec2(0, 0), const vec2& uvLowerRight = vec2(1, 1));
void draw(const TriMesh& mesh);
// The texture upright over the rectangle with a built-in textured program, whatever is bound.
void draw(const TextureRef& texture, const Rectf& rect);

} // namespace ks::fw::gl
