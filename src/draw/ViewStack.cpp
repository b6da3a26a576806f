/*
 * Turns points into clip space for the target on top. push builds the projection, and
 * pushTranslation then moves it by the negated origin. One target's size, matrix and translation
 * sit in three vectors that have to grow and shrink together.
 */
#include "draw/ViewStack.h"

#include "draw/Draw.h"
#include "draw/DrawRealtime.h"

#include <glm/gtc/matrix_transform.hpp>

#include <vector>

namespace ks {
namespace {

std::vector<vec2> sizes;
std::vector<mat4> matrices;
std::vector<vec2> translations;
float contentScale = 1.0f;
float invContentScale = 1.0f;
std::function<float()> windowScale;

void flushBoth()
{
    Draw::flush();
    DrawRealtime::flush();
}

} // namespace

void ViewStack::push(vec2 size, vec2 origin)
{
    // An equal size and origin give the same projection, so work already queued may stay queued.
    if (!sizes.empty() && (size != sizes.back() || -origin != translations.back()))
        flushBoth();
    sizes.push_back(size);
    mat4 m(0.0f);
    // For an 800 x 600 target, x runs from 0 to 800 onto -1 to 1, and y from 0 to 600 onto 1 to
    // -1.
    m[0][0] = 2.0f / size.x;
    m[1][1] = -2.0f / size.y;
    m[2][2] = -1.0f;
    m[3][0] = -1.0f;
    m[3][1] = 1.0f;
    m[3][3] = 1.0f;
    matrices.push_back(m);
    pushTranslation(-origin);
}

void ViewStack::pushTranslation(vec2 translation)
{
    translations.push_back(translation);
    matrices.back() = glm::translate(matrices.back(), vec3(translation, 0.0f));
}

void ViewStack::pop()
{
    flushBoth();
    if (sizes.empty())
        return;
    sizes.pop_back();
    matrices.pop_back();
    translations.pop_back();
}

const mat4& ViewStack::getMatrix()
{
    static const mat4 identity(1.0f);
    return matrices.empty() ? identity : matrices.back();
}

vec2 ViewStack::getSize()
{
    return sizes.empty() ? vec2(0.0f) : sizes.back();
}

std::size_t ViewStack::getDepth()
{
    return sizes.size();
}

void ViewStack::setContentScale(float scale)
{
    contentScale = scale;
    invContentScale = 1.0f / scale;
}

void ViewStack::onContentScaleChanged()
{
    // Without a source the present scale is stored again.
    setContentScale(windowScale ? windowScale() : contentScale);
    Draw::clearFontCache();
}

float ViewStack::getContentScale()
{
    return contentScale;
}

float ViewStack::getInvContentScale()
{
    return invContentScale;
}

void ViewStack::setWindowContentScaleSource(std::function<float()> source)
{
    windowScale = std::move(source);
}

} // namespace ks
