#pragma once
// Small painters a widget owns and asks to paint into a box: the icon of an image button, a check
// mark, a plus sign, a short text, a submenu arrow, a colour dot. They have no position and take
// no events; the owner passes the box and its state in its own draw(). Main thread only.
#include "draw/TextLabel.h"

#include "fw/Assets.h"
#include "fw/Color.h"
#include "fw/Geometry.h"
#include "fw/Texture.h"

#include <array>
#include <memory>
#include <string>

namespace ks {

class DrawableBase {
public:
    virtual ~DrawableBase();
    virtual void draw(bool enabled, bool highlighted, vec2 topLeft, vec2 bottomRight);
    // The width the drawable needs in a row.
    virtual float getWidth();
    virtual void setColor(const Color& color);
    virtual void setHighlightColor(const Color& color);
    virtual void setDisabledColor(const Color& color);

    // Disabled, else highlighted, else normal; alpha 1.
    ColorA stateColor(bool enabled, bool highlighted) const;

    Color color{1.0f, 1.0f, 1.0f};
    Color highlightColor{1.0f, 1.0f, 1.0f};
    Color disabledColor{0.3f, 0.3f, 0.3f};
};

using DrawableRef = std::shared_ptr<DrawableBase>;

// A picture in a square of the box's smaller side, flush with its bottom-right corner, tinted
// with the state colour. A picture that cannot be decoded draws nothing.
class TextureIcon : public DrawableBase {
public:
    explicit TextureIcon(const fw::DataSourceRef& image, const Color& color = Color(1.0f, 1.0f, 1.0f));
    // Shares a texture already made, for a picture shown by many short-lived icons.
    static std::unique_ptr<TextureIcon> withTexture(gl::TextureRef texture, const Color& color = Color(1.0f, 1.0f, 1.0f));
    ~TextureIcon() override;
    void draw(bool enabled, bool highlighted, vec2 topLeft, vec2 bottomRight) override;
    float getWidth() override;

    gl::TextureRef texture;

private:
    TextureIcon() = default;
};

// "iconCheckbox.png" in a 14 x 14 square at the centre: white, grey when disabled.
class CheckboxIcon : public DrawableBase {
public:
    ~CheckboxIcon() override;
    void draw(bool enabled, bool highlighted, vec2 topLeft, vec2 bottomRight) override;
    float getWidth() override;
    // The picture all check box icons share, loaded on the first draw.
    static const gl::TextureRef& texture();
};

// A white plus, 10 x 10, at the centre.
class PlusIcon : public DrawableBase {
public:
    ~PlusIcon() override;
    void draw(bool enabled, bool highlighted, vec2 topLeft, vec2 bottomRight) override;
    float getWidth() override;
};

// One line of text, vertically centred: textAlign 1 starts marginLeft after the left edge, 0 ends
// marginRight before the right edge, anything else centres.
class TextDrawable : public DrawableBase {
public:
    TextDrawable(const std::string& text, float fontSize, int textAlign);
    ~TextDrawable() override;
    void draw(bool enabled, bool highlighted, vec2 topLeft, vec2 bottomRight) override;
    float getWidth() override;
    void setText(const std::string& text);

    TextLabel label;
    int textAlign = 2;
    float marginLeft = 6.0f;
    float marginRight = 6.0f;
};

// A filled triangle of side 8 at the centre; direction 0 points right, 1 down.
class SubmenuIndicator : public DrawableBase {
public:
    explicit SubmenuIndicator(int direction = 0);
    ~SubmenuIndicator() override;
    void draw(bool enabled, bool highlighted, vec2 topLeft, vec2 bottomRight) override;
    float getWidth() override;

    int direction = 0;
};

// Tip first, then the two base corners.
std::array<vec2, 3> submenuTriangle(vec2 topLeft, vec2 bottomRight, int direction);

// A dot of radius 5 in `color`, whatever the state.
class ColorIndicator : public DrawableBase {
public:
    explicit ColorIndicator(const Color& color);
    ~ColorIndicator() override;
    void draw(bool enabled, bool highlighted, vec2 topLeft, vec2 bottomRight) override;
    float getWidth() override;
};

// Fills a slot that must hold a drawable and shows nothing.
class EmptyDrawable : public DrawableBase {
public:
    ~EmptyDrawable() override;
};

} // namespace ks
