/*
 * Builds the wheel, toggle, fields and optional strips around one Color and forwards everything to
 * them through the children list. setup() creates the wheel before the hue field, which is bound
 * to the wheel's hue, and fills children in the order events and updates must run. update() passes
 * a changed WAU mode on, and newRender() merges the redraw flags of all children with the editor's
 * own.
 */
#include "ui/ColorEdit.h"

#include "core/SettingsValues.h"

#include "fw/Assets.h"
#include "fw/Log.h"

#include <exception>
#include <string>

namespace ks {

namespace {

// A null return stands for a picture that could not be loaded.
fw::DataSourceRef iconPicture(const std::string& name)
{
    try {
        return fw::loadAsset(name);
    } catch (const std::exception& e) {
        // The toggle still works, it just shows no picture.
        KS_LOG_E("Colour editor icon missing: " << e.what());
        return nullptr;
    }
}

} // namespace

ColorEdit::ColorEdit(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, Color& value, const Format& format)
    : UiComponent(parentRect_, clipRect_, offset_)
{
    setup(value, format);
}

ColorEdit::~ColorEdit() = default;

void ColorEdit::setup(Color& value, const Format& format)
{
    const float historyWidth = format.showHistory ? 25.0f : 0.0f;
    // The wheel's square gets what the history column leaves: width 200 gives 175 with history.
    // The height is then 175 + 32 + 42 = 249 with favourites, or 207 without.
    const float s = format.width - historyWidth;
    width = format.width;
    height = s + 16.0f + 16.0f + (format.showFavorites ? 42.0f : 0.0f);
    localRect = Rectf(0.0f, 0.0f, width, height);
    align = format.hAlign;
    verticalAlign = format.vAlign;
    // The children are built on rect, so it has to be placed before the first of them is made.
    updatePosition();

    ColorWheel::Format wheelFormat;
    wheelFormat.size = s;
    wheelFormat.hAlign = 0;
    wheelFormat.vAlign = 0;
    wheelFormat.showPreview = format.showPreview;
    wheel = std::make_shared<ColorWheel>(rect, clipRect, vec2(0.0f), value, wheelFormat);

    Button::Format toggleFormat;
    // All three backgrounds are fully transparent, so only the icon shows. At the default width
    // with history, the toggle's offset of 159 plus its 15 ends at 174, just inside the 175
    // square.
    toggleFormat.setColor(ColorA(0, 0, 0, 0)).setColorHover(ColorA(0, 0, 0, 0)).setColorPressed(ColorA(0, 0, 0, 0));
    toggleFormat.setSize(vec2(15.0f, 15.0f));
    const Color tint(0.75f, 0.75f, 0.75f);
    auto iconOn = std::make_shared<TextureIcon>(iconPicture("iconPrimaryColsOn.png"), tint);
    auto iconOff = std::make_shared<TextureIcon>(iconPicture("iconPrimaryColsOff.png"), tint);
    // Off picture while discrete: the picture shows what a click turns on.
    toggle = std::make_shared<ImgToggle>(rect, clipRect, discreteColors, [this] { toggleDiscrete(); },
                                         vec2(159.0f, 0.0f), iconOff, iconOn, toggleFormat);

    // Both strips are optional and their pointers stay null when left out, so later code has to
    // test them before use.
    if (format.showHistory) {
        ColorHistoryComponent::Format historyFormat;
        historyFormat.swatch = vec2(15.0f, 0.0f);
        historyFormat.hAlign = 1;
        historyFormat.vAlign = 0;
        history = std::make_shared<ColorHistoryComponent>(rect, clipRect, vec2(0.0f), value, historyFormat);
        children.push_back(history);
    }
    if (format.showFavorites) {
        FavoriteColorsComponent::Format favoritesFormat;
        favoritesFormat.swatch = vec2(15.0f, 2.0f);
        favorites = std::make_shared<FavoriteColorsComponent>(rect, clipRect, vec2(0.0f, s + 10.0f), value,
                                                              favoritesFormat);
        children.push_back(favorites);
    }

    focusGroup = std::make_shared<FocusGroup>();
    TextArray::Format fieldFormat;
    fieldFormat.setVerticalAlign(1)
        .setTextAlign(0)
        .setMaxLength(6)
        .setColor(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f))
        .setColorFocused(ColorA(0.0f, 0.0f, 0.0f, 1.0f))
        .setFocusGroup(focusGroup)
        .setLabelGap(5.0f);

    // One format is changed step by step for all four fields, so the order of these calls matters:
    // what is set for one field stays for the next.
    fieldFormat.setSize(vec2(format.fieldWidth, 16.0f)).setAlign(0).setText("Hue:");
    hueField = std::make_shared<TextArrayHue>(rect, clipRect, vec2(0.0f), wheel->hue, fieldFormat,
                                              [this] { wheel->hueEdited(); });

    // With the defaults a step is 28 + 4 = 32, giving offsets of 64, 32 and 0 for red, green and
    // blue. The caption is cleared after red, which carries it for all three.
    const float step = format.fieldWidth + format.fieldSpacing;
    fieldFormat.setAlign(1).setTextAlign(format.rgbTextAlign).setText("RGB:");
    redField = std::make_shared<TextArrayColor>(rect, clipRect, vec2(2.0f * step, 0.0f), value.r, fieldFormat);
    fieldFormat.setText("");
    greenField = std::make_shared<TextArrayColor>(rect, clipRect, vec2(step, 0.0f), value.g, fieldFormat);
    blueField = std::make_shared<TextArrayColor>(rect, clipRect, vec2(0.0f), value.b, fieldFormat);

    // Added in reading order, unlike the children list, where the channels run from blue to red.
    focusGroup->add(hueField);
    focusGroup->add(redField);
    focusGroup->add(greenField);
    focusGroup->add(blueField);

    children.push_back(toggle);
    children.push_back(wheel);
    children.push_back(blueField);
    children.push_back(greenField);
    children.push_back(redField);
    children.push_back(hueField);
    dirty = true;
}

// The hue field needs no new binding, as it points at the wheel's hue and the wheel stays the same
// object. The fields keep pointers into the new colour, which must therefore outlive their use.
void ColorEdit::bindColor(Color& value)
{
    redField->value = &value.r;
    greenField->value = &value.g;
    blueField->value = &value.b;
    wheel->bindColor(&value);
}

void ColorEdit::toggleDiscrete()
{
    // Flipped before the wheel is called, so the hue is applied with the new setting. Turning it
    // off leaves the hue as it is.
    discreteColors = !discreteColors;
    if (discreteColors)
        wheel->applyHue(true);
}

void ColorEdit::update()
{
    // The caption is measured and laid out only when the mode changes, not every frame. Since
    // lastWauMode starts false, a mode set before the first update is still picked up here.
    if (wauMode != lastWauMode) {
        lastWauMode = wauMode;
        redField->format.text = wauMode ? "WAU:" : "RGB:";
        // The caption width has to be taken from the new text before layoutText() uses it.
        redField->captionWidth = TextArray::measureText(redField->format.text).x + redField->format.labelGap;
        redField->layoutText();
        redField->dirty = true;
        wheel->wauMode = wauMode;
        if (history)
            history->wauMode = wauMode;
        if (favorites)
            favorites->setWauMode(wauMode);
    }
    // Names what a click will do, not the present state. Setting the same text again returns at
    // once, so doing this every frame costs little.
    toggle->setTooltip(discreteColors ? "Smooth colors" : "Discrete colors");
    for (auto& child : children)
        child->update();
}

void ColorEdit::draw()
{
    for (auto& child : children)
        child->draw();
}

void ColorEdit::resize()
{
    updatePosition();
    for (auto& child : children)
        child->resize();
}

void ColorEdit::mouseMove(fw::MouseEvent& event)
{
    // Hover is tracked only for the history: commitColor() runs once when the mouse leaves the
    // editor, not on every move outside. Handled moves count too, so leaving onto another widget
    // is noticed.
    if (history) {
        const bool inside = contains(rect, vec2(event.getPos()));
        if (inside && !hovered) {
            hovered = true;
            dirty = true;
        } else if (!inside && hovered) {
            hovered = false;
            dirty = true;
            history->commitColor();
        }
    }
    // The loop does not stop at a handled event; each child checks that for itself, and a button
    // needs such a move to end its hover.
    for (auto& child : children)
        child->mouseMove(event);
}

void ColorEdit::mouseDrag(fw::MouseEvent& event)
{
    for (auto& child : children)
        child->mouseDrag(event);
}

void ColorEdit::mouseDown(fw::MouseEvent& event)
{
    for (auto& child : children)
        child->mouseDown(event);
}

void ColorEdit::mouseUp(fw::MouseEvent& event)
{
    // Every child gets the release, because the one that was pressed may no longer be under the
    // mouse.
    for (auto& child : children)
        child->mouseUp(event);
}

void ColorEdit::mouseWheel(fw::MouseEvent& event)
{
    for (auto& child : children)
        child->mouseWheel(event);
}

void ColorEdit::mouseDoubleClick(fw::MouseEvent& event)
{
    for (auto& child : children)
        child->mouseDoubleClick(event);
}

void ColorEdit::keyDown(fw::KeyEvent& event)
{
    for (auto& child : children)
        child->keyDown(event);
}

void ColorEdit::keyUp(fw::KeyEvent& event)
{
    for (auto& child : children)
        child->keyUp(event);
}

bool ColorEdit::newRender()
{
    bool any = false;
    for (auto& child : children)
        any = child->newRender() || any;
    const bool own = dirty;
    dirty = false;
    return any || own;
}

} // namespace ks
