/*
 * Draws the small pictures and labels that fit into a box given by its top-left and bottom-right
 * corners. Callers can ask getWidth() how much room a drawable wants and then call draw() with the
 * box and the enabled and highlighted states. TextureIcon and TextDrawable take their colour from
 * stateColor(), while the others choose their own or ignore the state. Shapes have fixed sizes and
 * are centred in the box, whereas a texture icon scales with it.
 */
#include "ui/Drawables.h"

#include "draw/Draw.h"
#include "ui/AssetTexture.h"

#include "fw/Image.h"
#include "fw/Log.h"

#include <algorithm>
#include <exception>

namespace ks {

namespace {

constexpr ColorA kWhite(1.0f, 1.0f, 1.0f, 1.0f);
constexpr ColorA kDisabled(0.3f, 0.3f, 0.3f, 1.0f);

vec2 centre(vec2 topLeft, vec2 bottomRight)
{
    return (topLeft + bottomRight) * 0.5f;
}

// `c` is the middle, not a corner: centre (50, 20) with side 14 gives the square from (43, 13) to
// (57, 27).
Rectf squareAt(vec2 c, float side)
{
    return Rectf(c.x - side * 0.5f, c.y - side * 0.5f, c.x + side * 0.5f, c.y + side * 0.5f);
}

} // namespace

// ---- DrawableBase ----

DrawableBase::~DrawableBase() = default;
// A subclass that overrides neither this nor getWidth() is invisible and reports no width.
void DrawableBase::draw(bool, bool, vec2, vec2) {}
float DrawableBase::getWidth() { return 0.0f; }
void DrawableBase::setColor(const Color& c) { color = c; }
void DrawableBase::setHighlightColor(const Color& c) { highlightColor = c; }
void DrawableBase::setDisabledColor(const Color& c) { disabledColor = c; }

ColorA DrawableBase::stateColor(bool enabled, bool highlighted) const
{
    // Disabled wins over highlighted, so a disabled item under the pointer does not light up. The
    // alpha is fixed at 1 because the stored colours carry none.
    if (!enabled)
        return ColorA(disabledColor, 1.0f);
    return ColorA(highlighted ? highlightColor : color, 1.0f);
}

// ---- TextureIcon ----

TextureIcon::TextureIcon(const fw::DataSourceRef& image, const Color& color_)
{
    // Assigned in the body because the field belongs to DrawableBase and cannot be in this
    // constructor's initialiser list. It comes before the early return, so the colour is set even
    // without a picture.
    color = color_;
    if (!image) {
        KS_LOG_E("icon without picture");
        return;
    }
    // A picture that cannot be decoded is logged and leaves `texture` empty; draw() then does
    // nothing, and the icon still takes its full width.
    try {
        texture = gl::Texture::create(fw::loadImage(image->bytes.data(), image->bytes.size()));
    } catch (const std::exception& e) {
        KS_LOG_E("icon picture " << image->path.string() << " not decoded: " << e.what());
    }
}

std::unique_ptr<TextureIcon> TextureIcon::withTexture(gl::TextureRef texture, const Color& color)
{
    // Takes a texture that already exists, so nothing is decoded here. An empty one is accepted
    // and gives an icon that draws nothing.
    std::unique_ptr<TextureIcon> icon(new TextureIcon());
    icon->texture = std::move(texture);
    icon->color = color;
    return icon;
}

TextureIcon::~TextureIcon() = default;

void TextureIcon::draw(bool enabled, bool highlighted, vec2 topLeft, vec2 bottomRight)
{
    if (!texture)
        return;
    // The shorter side sets the size, and the square sits against the bottom-right corner rather
    // than in the middle: a box from (0, 0) to (40, 24) gets the picture from (16, 0) to (40, 24).
    const float side = std::min(bottomRight.x - topLeft.x, bottomRight.y - topLeft.y);
    Draw::textureTinted(texture, Rectf(bottomRight.x - side, bottomRight.y - side, bottomRight.x, bottomRight.y),
                        stateColor(enabled, highlighted));
}

float TextureIcon::getWidth() { return 24.0f; }

// ---- CheckboxIcon ----

CheckboxIcon::~CheckboxIcon() = default;

const gl::TextureRef& CheckboxIcon::texture()
{
    // Static, so all checkbox icons share one picture object, built when texture() is first called
    // rather than at program start.
    static AssetTexture picture("iconCheckbox.png");
    return picture.get();
}

void CheckboxIcon::draw(bool enabled, bool, vec2 topLeft, vec2 bottomRight)
{
    // The tint depends on `enabled` alone; colours given through the setters have no effect on
    // this icon.
    Draw::textureTinted(texture(), squareAt(centre(topLeft, bottomRight), 14.0f), enabled ? kWhite : kDisabled);
}

float CheckboxIcon::getWidth() { return 24.0f; }

// ---- PlusIcon ----

PlusIcon::~PlusIcon() = default;

void PlusIcon::draw(bool, bool, vec2 topLeft, vec2 bottomRight)
{
    // Two crossing strokes 10 long, white in every state, since neither flag is read.
    const Rectf r = squareAt(centre(topLeft, bottomRight), 10.0f);
    const vec2 c = r.getCenter();
    Draw::line(vec2(c.x, r.y1), vec2(c.x, r.y2), kWhite, false, 2.0f);
    Draw::line(vec2(r.x1, c.y), vec2(r.x2, c.y), kWhite, false, 2.0f);
}

float PlusIcon::getWidth() { return 24.0f; }

// ---- TextDrawable ----

TextDrawable::TextDrawable(const std::string& text, float fontSize, int textAlign_)
    : label(text, fontSize), textAlign(textAlign_)
{
}

TextDrawable::~TextDrawable() = default;

void TextDrawable::draw(bool enabled, bool highlighted, vec2 topLeft, vec2 bottomRight)
{
    const float w = bottomRight.x - topLeft.x;
    const float h = bottomRight.y - topLeft.y;
    // Centred unless textAlign is 1 (left) or 0 (right). In a box from 0 to 100 a label 40 wide
    // starts at 30. The margins count only for the two side alignments, and a centred label wider
    // than the box sticks out on both sides: 120 wide starts at -10.
    float x = topLeft.x + (w - label.size.x) * 0.5f;
    if (textAlign == 1)
        x = topLeft.x + marginLeft;
    else if (textAlign == 0)
        x = bottomRight.x - label.size.x - marginRight;
    // The place is passed to Draw::label below, so the label's own position is kept at zero.
    label.position = vec2(0.0f);
    label.setColor(stateColor(enabled, highlighted));
    Draw::label(label, vec2(x, topLeft.y + h * 0.5f + 4.0f));
}

float TextDrawable::getWidth()
{
    // Both margins are included whatever the alignment, although draw() uses at most one of them.
    return marginLeft + label.size.x + marginRight;
}

void TextDrawable::setText(const std::string& text)
{
    label.setText(text);
}

// ---- SubmenuIndicator ----

SubmenuIndicator::SubmenuIndicator(int direction_) : direction(direction_) {}
SubmenuIndicator::~SubmenuIndicator() = default;

std::array<vec2, 3> submenuTriangle(vec2 topLeft, vec2 bottomRight, int direction)
{
    // Side 8: the height is 8 sin 60 degrees.
    constexpr float height = 6.928203f;
    const vec2 c = centre(topLeft, bottomRight);
    // Direction 1 points down, any other value right. Around centre (50, 50) the down triangle has
    // its tip at (50, 54) and its base at y 47.07 from x 46 to 54; the right one has its tip at
    // (54, 50) and its base at x 47.07 from y 46 to 54.
    if (direction == 1)
        return {vec2(c.x, c.y + 4.0f), vec2(c.x - 4.0f, c.y + 4.0f - height), vec2(c.x + 4.0f, c.y + 4.0f - height)};
    return {vec2(c.x + 4.0f, c.y), vec2(c.x + 4.0f - height, c.y - 4.0f), vec2(c.x + 4.0f - height, c.y + 4.0f)};
}

void SubmenuIndicator::draw(bool enabled, bool highlighted, vec2 topLeft, vec2 bottomRight)
{
    // Starts from the disabled colour, so the highlight counts only for an enabled entry.
    ColorA c = kDisabled;
    if (enabled)
        c = highlighted ? kWhite : ColorA(0.442f, 0.442f, 0.458f, 1.0f);
    const auto p = submenuTriangle(topLeft, bottomRight, direction);
    Draw::triangle(p[0], p[1], p[2], c);
}

float SubmenuIndicator::getWidth() { return 24.0f; }

// ---- ColorIndicator ----

ColorIndicator::ColorIndicator(const Color& c)
{
    color = c;
}

ColorIndicator::~ColorIndicator() = default;

void ColorIndicator::draw(bool, bool, vec2 topLeft, vec2 bottomRight)
{
    // The dot shows the colour it stands for, so it stays the same when disabled or highlighted.
    Draw::circle(centre(topLeft, bottomRight), ColorA(color, 1.0f), 5.0f);
}

float ColorIndicator::getWidth() { return 20.0f; }

EmptyDrawable::~EmptyDrawable() = default;

} // namespace ks
