/*
 * Draws one row and runs the editing of its name, while subclasses supply the name, the progress
 * and the chosen state through virtual methods. A subclass constructor calls setup(), which
 * creates the labels and the field that drawing and updating use without a check. The field
 * normally holds a name cut to fit; editing first loads the full name, and ending it with Return
 * or a press elsewhere passes the text to commitName() before the cut form returns. A running row
 * is drawn twice, plainly and then in black inside the progress bar.
 */
#include "gui/dialogs/UploadSelectHandle.h"

#include "core/CursorState.h"
#include "draw/Draw.h"
#include "draw/FitText.h"
#include "draw/ViewStack.h"
#include "ui/SimpleText.h"
#include "ui/TextArray.h"
#include "utils/Numbers.h"
#include "utils/WindowSize.h"

#include "fw/App.h"
#include "fw/GlState.h"

#include <algorithm>

namespace ks {

namespace {

constexpr float kRowWidth = 198.0f;
constexpr float kRowHeight = 19.0f;
constexpr float kBoxWidth = 27.0f;
constexpr float kRightWidth = 19.0f;
constexpr float kFontSize = 13.0f;

ColorA opaque(const Color& c)
{
    return ColorA(c.r, c.g, c.b, 1.0f);
}

} // namespace

Color bankColorOf(int index)
{
    return index >= 1 && index <= 4 ? bankColors[static_cast<size_t>(index)] : bankColors[0];
}

UploadSelectHandle::UploadSelectHandle(Rectf& parentRect_, Rectf& clipRect_, const vec2& offset_)
    : UiComponent(parentRect_, clipRect_, offset_)
{
    localRect = Rectf(0.0f, 0.0f, kRowWidth, kRowHeight);
    rect = localRect.getOffset(offset_);
    focusId = utils::nextUniqueId();
}

UploadSelectHandle::~UploadSelectHandle() = default;

// This cannot move into the base constructor: refreshNameText() calls getName(), which is still
// pure virtual there. rightText has to be set before the call, since it decides how much room the
// name gets.
void UploadSelectHandle::setup(const Texts& texts)
{
    boxText = texts.boxText;
    SimpleText::Format box;
    box.align = 2;
    box.verticalAlign = 2;
    box.textAlign = 2;
    box.fontSize = kFontSize;
    box.color = ColorA(1.0f, 1.0f, 1.0f, 1.0f);
    boxLabel = std::make_shared<SimpleText>(boxRect, clipRect, vec2(0.0f), boxText, box);
    SimpleText::Format right = box;
    right.color = ColorA(0.08f, 0.08f, 0.08f, 1.0f);
    rightLabel = std::make_shared<SimpleText>(rightRect, clipRect, vec2(0.0f), rightText, right);

    ownRing = std::make_shared<FocusGroup>();
    // Unfocused, the field has a transparent fill and border, so the row's own colours show
    // through; the dark fill and white border appear with the focus.
    TextArray::Format field;
    // The hint shows as the field's tooltip, as on the timeline's track handles.
    field.setTooltip(texts.hint)
        .setMaxLength(texts.maxLength)
        .setSize(vec2(kRowWidth - kBoxWidth, 15.0f))
        .setAlign(0)
        .setVerticalAlign(2)
        .setTextAlign(0)
        .setColor(ColorA(0.0f, 0.0f, 0.0f, 0.0f))
        .setColorBorder(ColorA(0.0f, 0.0f, 0.0f, 0.0f))
        .setColorText(ColorA(1.0f, 1.0f, 1.0f, 1.0f))
        .setColorFocused(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .setColorBorderFocused(ColorA(1.0f, 1.0f, 1.0f, 1.0f))
        .setFocusGroup(ownRing);
    nameField = std::make_shared<TextArray>(rect, clipRect, vec2(kBoxWidth + 1.0f, 0.0f), field);
    // The ring finds the row by the field's id while the field is focused.
    nameField->focusId = focusId;
    focusGroup = ownRing;
    refreshNameText();
    resize();
}

void UploadSelectHandle::setFocusRing(const std::shared_ptr<FocusGroup>& newRing)
{
    focusGroup = newRing;
    if (nameField)
        nameField->focusGroup = newRing;
}

void UploadSelectHandle::refreshNameText()
{
    // A focused field holds what the user is typing, which a refresh would overwrite.
    if (!nameField || nameField->focused)
        return;
    // 198 - 27 - 4 leaves 167 points for the name, or 153 when there is a right label.
    float width = localRect.getWidth() - kBoxWidth - 4.0f;
    if (!rightText.empty())
        width -= 14.0f;
    nameField->setText(utils::fitText(getName(), true, width, kFontSize));
    nameField->dirty = true;
}

bool UploadSelectHandle::isEditing() const
{
    return nameField && nameField->focused;
}

void UploadSelectHandle::focus()
{
    // The field may hold the cut name; without the full one loaded first, a commit would store the
    // dots as part of the name.
    nameField->setText(getName());
    nameField->focus();
}

void UploadSelectHandle::unfocus()
{
    if (!isEditing())
        return;
    // The order matters: refreshNameText() does nothing while the field is focused, and it
    // replaces the typed text, so commitName() has to read that text first.
    nameField->unfocus();
    commitName();
    refreshNameText();
    if (cursorType == 3)
        cursorType = -1;
}

void UploadSelectHandle::startEditing(fw::MouseEvent& event)
{
    nameField->setText(getName());
    nameField->mouseDown(event);
    // A double click on the box edits the name too.
    if (!nameField->focused)
        nameField->takeFocus();
    nameField->selectAll();
    dirty = true;
}

void UploadSelectHandle::onClick()
{
}

bool UploadSelectHandle::isInProgress()
{
    // Zero already counts as running; a negative value means idle.
    return getProgress() >= 0;
}

void UploadSelectHandle::getColors(Color& background, Color& box, Color& text)
{
    if (isPrimary()) {
        background = box = primaryColor;
        text = darkText;
    } else if (isSelected()) {
        background = box = selectedColor;
        text = darkText;
    } else {
        background = hovered ? hoverBackground : normalBackground;
        box = normalBox;
        text = normalText;
    }
    if (isInProgress())
        box = background;
}

void UploadSelectHandle::update()
{
    const int progress = getProgress();
    if (progress != cachedProgress) {
        cachedProgress = progress;
        dirty = true;
    }
    nameField->update();
    boxLabel->update();
    rightLabel->update();
}

void UploadSelectHandle::drawBox(const ColorA& textColor)
{
    boxLabel->update();
    boxLabel->color = textColor;
    boxLabel->draw();
}

void UploadSelectHandle::drawField(const ColorA& textColor)
{
    if (nameField->format.colorText != textColor) {
        nameField->format.colorText = textColor;
        nameField->dirty = true;
    }
    nameField->draw();
}

void UploadSelectHandle::draw()
{
    if (!isVisible())
        return;
    Color background, box, text;
    getColors(background, box, text);
    Draw::rect(rect, opaque(background));
    Draw::rect(boxRect, opaque(box));
    if (!rightText.empty())
        rightLabel->draw();
    drawBox(opaque(text));
    drawField(opaque(text));
    if (isInProgress())
        drawProgress();
}

Rectf UploadSelectHandle::progressBarRect()
{
    // At 40 percent, a row 198 wide gets a bar of 79.2. A negative progress would give a negative
    // width, so draw() asks isInProgress() first.
    const float w = static_cast<float>(getProgress()) * rect.getWidth() / 100.0f;
    return Rectf(rect.x1, rect.y1, rect.x1 + w, rect.y2);
}

std::array<int, 4> UploadSelectHandle::progressClip(float contentScale, float targetHeight)
{
    const float w = progressBarRect().getWidth();
    // A row 30 points right of the clip edge, at scale 2 and 50 percent, gives x 60 and width 198.
    // The band spans the full target height, since the horizontal cut is the one that splits the
    // texts.
    return {static_cast<int>((rect.x1 - clipRect.x1) * contentScale), 0, static_cast<int>(w * contentScale),
            static_cast<int>(targetHeight * contentScale)};
}

void UploadSelectHandle::drawProgress()
{
    // Anything queued so far has to go out before the scissor is set, or it would be clipped to
    // the bar. The flush at the end of the block sends the bar and the black texts while the
    // scissor still applies.
    Draw::flush();
    const float height = static_cast<float>(utils::getWindowSize(fw::App::get()).y);
    const auto clip = progressClip(ViewStack::getContentScale(), height);
    {
        gl::ScopedScissor scissor(clip[0], clip[1], clip[2], clip[3]);
        Draw::rect(progressBarRect(), opaque(bankColorOf(getUploadBank())));
        if (!rightText.empty())
            rightLabel->draw();
        const ColorA black(0.0f, 0.0f, 0.0f, 1.0f);
        drawBox(black);
        // Drawn black over the bar without touching the field's own colour.
        const ColorA own = nameField->format.colorText;
        nameField->format.colorText = black;
        nameField->draw();
        nameField->format.colorText = own;
        Draw::flush();
    }
}

void UploadSelectHandle::drawOverlay()
{
    if (isEditing())
        nameField->draw();
}

void UploadSelectHandle::resize()
{
    updatePosition();
    boxRect = Rectf(rect.x1, rect.y1, rect.x1 + kBoxWidth, rect.y1 + kRowHeight);
    rightRect = Rectf(rect.x2 - kRightWidth, rect.y1, rect.x2, rect.y1 + kRightWidth);
    if (boxLabel) {
        boxLabel->resize();
        rightLabel->resize();
        nameField->resize();
    }
    dirty = true;
}

void UploadSelectHandle::mouseMove(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    if (isEditing())
        nameField->mouseMove(event);
    if (!isVisible())
        return;
    const bool inside = contains(rect, vec2(event.getPos()));
    if (inside != hovered) {
        hovered = inside;
        dirty = true;
    }
}

void UploadSelectHandle::mouseDrag(fw::MouseEvent& event)
{
    if (isEditing())
        nameField->mouseDrag(event);
}

void UploadSelectHandle::mouseDown(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    if (isEditing()) {
        // The field gets the press first. If that takes its focus away, the edit is over and is
        // committed; a press left unhandled then goes on to choose the row.
        nameField->mouseDown(event);
        if (!nameField->focused) {
            commitName();
            refreshNameText();
        }
        if (event.isHandled())
            return;
    }
    if (isVisible() && event.isLeft() && contains(rect, vec2(event.getPos())))
        onClick();
}

void UploadSelectHandle::mouseUp(fw::MouseEvent&)
{
}

void UploadSelectHandle::mouseDoubleClick(fw::MouseEvent& event)
{
    if (event.isHandled() || !isVisible() || !contains(rect, vec2(event.getPos())))
        return;
    startEditing(event);
    event.setHandled();
}

void UploadSelectHandle::keyDown(fw::KeyEvent& event)
{
    if (!isEditing() || event.isHandled())
        return;
    switch (event.getCode()) {
    case fw::key::Tab: {
        // Marked handled before the focus moves: the track page passes the same event on to its
        // other rows, and the newly focused one would otherwise move the focus again.
        event.setHandled();
        tabOn(event.isShiftDown());
        break;
    }
    case fw::key::Return:
    case fw::key::KpEnter:
        event.setHandled();
        unfocus();
        break;
    case fw::key::Escape:
        nameField->keyDown(event);
        event.setHandled();
        // There is no commitName() here: the typed text is dropped and the stored name comes back.
        nameField->setText(getName());
        // The revert left the field: it shows the name as a row does.
        refreshNameText();
        break;
    default:
        nameField->keyDown(event);
        break;
    }
    dirty = true;
}

bool UploadSelectHandle::newRender()
{
    const bool own = dirty;
    dirty = false;
    // Asked on its own line, since short-circuiting behind the row's own flag would skip the call
    // whenever the row itself is dirty.
    const bool field = nameField && nameField->newRender();
    return own || field;
}

} // namespace ks
