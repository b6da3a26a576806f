/*
 * Lays out, edits and draws a one-line text box whose cursor and selection are byte indices into
 * `label.text`. Edits from keys and the clipboard change the label and then run layoutText, which
 * measures the displayed text, sizes the box and places the baseline that charX, indexAt and draw
 * start from. Taking the focus stores the text in `savedText`; unfocus compares against it to
 * decide whether to commit, and revertText puts it back. Focus is recorded twice, in the field's
 * own `focused` and in `focusedId` outside the object, which update releases later. setText can
 * leave indices past the end, so the editing methods clamp them before use.
 */
#include "ui/TextArray.h"

#include "core/CursorState.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "ui/AssetTexture.h"
#include "utils/Numbers.h"
#include "utils/Text.h"

#include "fw/Clipboard.h"
#include "fw/Image.h"
#include "fw/Log.h"

#include <algorithm>
#include <cmath>

namespace ks {

namespace {

// Gives 1 for n of 0 or less and 1000 for n = 3. A 32-bit int holds powers up to n = 9, so n must
// not go beyond that.
int powerOfTen(int n)
{
    int r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

// Width and height of "0" at 13: the line height, and the width an empty text is placed as.
const vec2& zeroSize()
{
    static const vec2 size = Draw::textWidth("0", 13.0f);
    return size;
}

gl::TextureRef closePicture()
{
    // A function-local static: the picture object is built on the first call and then shared by
    // all fields.
    static AssetTexture picture("bClose.png");
    return picture.get();
}

} // namespace

// ---- Format ----

TextArray::Format::Format() : focusGroup(std::make_shared<FocusGroup>()) {}

TextArray::Format& TextArray::Format::setIcon(const fw::DataSourceRef& image)
{
    // A null image clears the icon. A decoding failure is caught here so that a bad picture costs
    // the field its icon, and with it the clear button, but not the construction of the window
    // around it.
    try {
        icon = image ? gl::Texture::create(fw::loadImage(image->bytes.data(), image->bytes.size())) : nullptr;
    } catch (const std::exception& e) {
        KS_LOG_E("Text field icon not loaded: " << e.what());
        icon = nullptr;
    }
    return *this;
}

TextArray::Format& TextArray::Format::setRoundingPrecision(int n)
{
    roundingFactor = powerOfTen(n);
    return *this;
}

TextArray::Format& TextArray::Format::setQuasiRoundingPrecision(int n)
{
    // Zeroes the plain factor, so a format that had setRoundingPrecision called earlier keeps just
    // the quasi factor; n = 2 makes it 100.
    roundingFactor = 0;
    quasiRoundingFactor = powerOfTen(n);
    return *this;
}

// ---- TextArray ----

TextArray::TextArray(Rectf& parentRect_, Rectf& clipRect_, const vec2& offset_, const Format& format_)
    : UiComponent(parentRect_, clipRect_, offset_)
{
    focusId = utils::nextUniqueId();
    // Starting from the current blink phase keeps the first update from seeing a change that did
    // not happen.
    blinkState = blinkOn;
    format = format_;
    focusGroup = format.focusGroup;
    // The group holds its members: a strong link back from the member would keep both alive.
    format.focusGroup.reset();
    // Without a caption `captionWidth` stays 0, so the gap is not added either and the box starts
    // at the component's left edge.
    if (!format.text.empty())
        captionWidth = measureText(format.text).x + format.labelGap;
    size = format.size;
    align = format.align;
    verticalAlign = format.verticalAlign;
    textAlign = format.textAlign;
    fieldRect = Rectf(0.0f, 0.0f, size.x, size.y);
    localRect = Rectf(0.0f, 0.0f, size.x + captionWidth, size.y);
    defaultText = format.defaultText;
    // getDisplayLabel reads this copy, not the one in `format`; changing the format's list after
    // construction has no effect on what is shown.
    uniqueValues = format.uniqueValues;
    // Needs the sizes, caption width and alignments set above. During construction the virtual
    // updateTextPosition resolves to this class's version, so a subclass that overrides it has to
    // lay out again in its own constructor.
    layoutText();
}

TextArray::~TextArray() = default;

vec2 TextArray::measureText(std::string text)
{
    // The text is taken by value because it is altered here for measuring; the caller's string
    // keeps its spaces.
    std::replace(text.begin(), text.end(), ' ', '!');
    return Draw::textWidth(text, 13.0f);
}

// Returns a reference to either `label` or the cached `displayLabel`, so the result can change
// with the next call. The cache is set again only when its text differs or its glyphs are no
// longer valid, which keeps the calls made for every draw cheap.
const TextLabel& TextArray::getDisplayLabel()
{
    if (format.masked) {
        const std::string stars(label.text.size(), '*');
        if (displayLabel.text != stars || !displayLabel.glyphsValid)
            displayLabel.setText(stars);
        return displayLabel;
    }
    if (!focused) {
        // The whole content must equal the key, and with duplicate keys the first entry wins. A
        // focused field skips this, so the user edits the real content and the caret matches what
        // is drawn.
        for (const auto& [key, display] : uniqueValues) {
            if (key != label.text)
                continue;
            if (displayLabel.text != display || !displayLabel.glyphsValid)
                displayLabel.setText(display);
            return displayLabel;
        }
    }
    return label;
}

// The order matters: the rectangles come first, then updatePosition, then the box origin taken
// from `position`, and last the text, which is placed from that origin and the box width. With
// size 200 x 30 and padding 3, a text 210 wide needs 216, or 246 with an icon, so the box grows to
// that; a text 50 wide leaves it at 200.
void TextArray::layoutText()
{
    const float w = getDisplayLabel().size.x;
    float need = w + 2.0f * format.textPadding;
    // The icon's square is as wide as the box is high, hence the height added to a width.
    if (format.icon)
        need += size.y;
    const float boxWidth = std::max(size.x, need);
    fieldRect = Rectf(0.0f, 0.0f, boxWidth, size.y);
    localRect = Rectf(0.0f, 0.0f, boxWidth + captionWidth, size.y);
    updatePosition();
    fieldOrigin = vec2(position.x + captionWidth, position.y);
    updateTextPosition();
}

void TextArray::resize()
{
    layoutText();
}

void TextArray::updateTextPosition()
{
    const vec2 zero = zeroSize();
    const TextLabel& shown = getDisplayLabel();
    // An empty text counts as one "0" wide, so the caret of a right-aligned or centred empty field
    // stands where a first digit would begin rather than at the edge.
    const float w = shown.text.empty() ? zero.x : shown.size.x;
    const float boxWidth = fieldRect.getWidth();
    switch (textAlign) {
    case 0: textPosition.x = fieldOrigin.x + format.textPadding; break;
    case 1: textPosition.x = fieldOrigin.x + boxWidth - w - format.textPadding; break;
    case 2: textPosition.x = fieldOrigin.x + (boxWidth - w) * 0.5f; break;
    default: break;
    }
    const float lineHeight = zero.y;
    // The y is a baseline: the line is centred in the box, then the baseline set 3 above the
    // line's bottom. In a box 30 high with a line height of 16 that is 7 + 16 - 3 = 20 below the
    // top.
    textPosition.y = fieldOrigin.y + (fieldRect.getHeight() - lineHeight) * 0.5f + lineHeight - 3.0f;
}

float TextArray::charX(int index) const
{
    index = std::clamp(index, 0, length());
    if (index == 0)
        return textPosition.x;
    // Measures the prefix of the content, not of a unique value's display text, so the result fits
    // the drawing only while the field is focused or shows its content as it is.
    return textPosition.x + measureText(shownPrefix(index)).x;
}

// n must not be negative: the cast would turn it into a huge count. A masked prefix is measured in
// stars so that the caret agrees with the stars on screen.
std::string TextArray::shownPrefix(int n) const
{
    if (format.masked)
        return std::string(static_cast<size_t>(n), '*');
    return label.text.substr(0, static_cast<size_t>(n));
}

// Starts with boundary 0 as the best and walks right. With prefix widths 8, 16 and 24 and a mouse
// 13 right of the text start, the distances are 13, 5 and 3; at 24 the excess of 11 is above 3, so
// the loop stops and gives 2. A mouse left of the text gives 0, one far to the right gives the
// length.
int TextArray::indexAt(float x) const
{
    const float rel = x - textPosition.x;
    float best = std::abs(rel);
    int result = 0;
    for (int i = 1; i <= length(); ++i) {
        const float w = measureText(shownPrefix(i)).x;
        // Prefix widths only grow: once past the mouse by more than the best distance, no later
        // boundary can be nearer, and measuring every prefix is quadratic.
        if (w - rel > best)
            break;
        const float d = std::abs(rel - w);
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

bool TextArray::hasClearButton() const
{
    return format.icon && !label.text.empty();
}

Rectf TextArray::clearButtonRect() const
{
    const float h = rect.getHeight();
    const float inset = format.iconInset;
    // With a height of 30 and an inset of 5 this is a 20 x 20 square that ends 5 before the right
    // edge.
    return Rectf(rect.x2 - h + inset, rect.y1 + inset, rect.x2 - inset, rect.y2 - inset);
}

// ---- extension operations ----

void TextArray::setDefaultText(const std::string& text)
{
    defaultText = text;
}

void TextArray::takeFocusSteps()
{
    focusedId = focusId;
    // Must be set before layoutText, which then measures the content instead of a unique value's
    // display text.
    focused = true;
    layoutText();
    // The snapshot for unfocus and revertText. Taking the focus again while already focused would
    // replace it with the half-edited text, so mouseDown checks `focused` first.
    savedText = label.text;
    dirty = true;
}

void TextArray::focus()
{
    takeFocusSteps();
    if (!label.text.empty()) {
        selectionStart = 0;
        selectionEnd = length();
    }
    cursor = length();
}

void TextArray::takeFocus()
{
    takeFocusSteps();
}

// `focused` drops before commitText, so overrides and callbacks already see a field without focus.
// callbackFinished runs whether or not the text changed, and the layout comes last to pick up
// texts set by either of them and the display text of a unique value. `focusedId` is left alone
// here; update clears it if no other field has taken it.
void TextArray::unfocus()
{
    dirty = true;
    focused = false;
    if (label.text != savedText)
        commitText();
    if (callbackFinished)
        callbackFinished();
    layoutText();
}

// Ends the edit without going through unfocus, so neither commitText nor callbackFinished runs.
// callbackRevert comes before callbackTextChanged, and both already see the restored text.
void TextArray::revertText()
{
    dirty = true;
    focused = false;
    label.setText(savedText);
    if (callbackRevert)
        callbackRevert();
    textChanged();
    layoutText();
}

// A plain text has nothing to step, but keyDown still marks Up and Down as handled, so they do not
// reach the application.
void TextArray::increment(bool) {}
void TextArray::decrement(bool) {}

void TextArray::commitText()
{
    wasChanged = true;
}

void TextArray::syncFromValue() {}

bool TextArray::canTakeFocus() const
{
    return enabled && !hidden;
}

bool TextArray::inFocusGroup(const std::shared_ptr<FocusGroup>& group) const
{
    if (!group)
        return false;
    // Compares addresses of the Focusable base, which in an object with two bases can differ from
    // the address of the TextArray itself.
    return std::any_of(group->members.begin(), group->members.end(),
                       [this](const auto& member) { return member.get() == static_cast<const Focusable*>(this); });
}

// ---- editing ----

void TextArray::textChanged()
{
    // Passes a copy, so a callback that changes this field's text does not alter its own argument
    // while running.
    if (callbackTextChanged)
        callbackTextChanged(std::string(label.text));
}

void TextArray::setText(const std::string& text)
{
    label.setText(text);
    // Runs even when the text is the same as before, and ahead of the layout. A callback that
    // calls setText therefore re-enters this method and must have a condition that ends the
    // recursion.
    textChanged();
    layoutText();
}

void TextArray::selectAll()
{
    if (label.text.empty())
        return;
    selectionStart = 0;
    selectionEnd = length();
    dirty = true;
}

void TextArray::setCursor(int position_)
{
    // Collapses the selection and does not check the range; the caller clamps.
    cursor = selectionStart = selectionEnd = position_;
}

// The selection may run backwards: with start 5 and end 2 on "abcdef", lo is 2 and hi is 5, "abf"
// remains and the cursor goes to 2. Does not run callbackTextChanged; that is left to the calling
// edit, so a replacement is reported once rather than twice.
void TextArray::deleteSelection()
{
    if (label.text.empty() || !hasSelection())
        return;
    const int lo = std::max(0, std::min(selectionStart, selectionEnd));
    const int hi = std::min(std::max(selectionStart, selectionEnd), length());
    if (hi > lo) {
        std::string text = label.text;
        text.erase(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
        label.setText(text);
    }
    cursor = selectionStart = selectionEnd = std::min(lo, length());
    layoutText();
}

void TextArray::insertChar(int ch)
{
    const char c = static_cast<char>(ch);
    // Checked before the selection is deleted, so a key that yields no allowed character does not
    // wipe the selected text.
    if (!utils::isAllowedChar(c))
        return;
    // Comes before the length check so that typing over a selection works in a full field: 12
    // characters with 3 selected become 9, then 10.
    deleteSelection();
    if (label.text.size() >= format.maxLength)
        return;
    cursor = std::clamp(cursor, 0, length());
    std::string text = label.text;
    text.insert(text.begin() + cursor, c);
    label.setText(text);
    ++cursor;
    selectionStart = selectionEnd = cursor;
    layoutText();
    textChanged();
}

void TextArray::deleteBackward()
{
    if (hasSelection()) {
        deleteSelection();
    } else if (!label.text.empty()) {
        cursor = std::clamp(cursor, 0, length());
        if (cursor > 0) {
            std::string text = label.text;
            text.erase(static_cast<size_t>(cursor - 1), 1);
            label.setText(text);
            --cursor;
            selectionStart = selectionEnd = cursor;
            layoutText();
        }
    }
    // Reached also when there was nothing to delete, so callbackTextChanged can run with an
    // unchanged text.
    textChanged();
}

void TextArray::deleteForward()
{
    if (hasSelection()) {
        deleteSelection();
        textChanged();
        return;
    }
    if (label.text.empty())
        return;
    // setText may have shortened the text under the cursor; erase with a position past the end
    // would throw.
    cursor = std::clamp(cursor, 0, length());
    if (cursor >= length())
        return;
    std::string text = label.text;
    text.erase(static_cast<size_t>(cursor), 1);
    label.setText(text);
    selectionStart = selectionEnd = cursor;
    layoutText();
    textChanged();
}

void TextArray::copySelection()
{
    if (!hasSelection() || format.masked)
        return;
    // Clamped because the selection can outlive a longer text; if nothing is left of the range,
    // the clipboard keeps what it had.
    const int lo = std::clamp(std::min(selectionStart, selectionEnd), 0, length());
    const int hi = std::clamp(std::max(selectionStart, selectionEnd), 0, length());
    if (hi > lo)
        fw::clipboard::setString(label.text.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo)));
}

void TextArray::pasteText()
{
    KS_LOG_I("Pasting text from clipboard.");
    if (!fw::clipboard::hasString())
        return;
    const std::string clip = fw::clipboard::getString();
    // Only the length: the clipboard may hold a password.
    KS_LOG_I("Clipboard holds " << clip.size() << " bytes.");
    // The typing rule: no line breaks or control characters in names sent to devices or used
    // as file names.
    std::string pasted;
    std::copy_if(clip.begin(), clip.end(), std::back_inserter(pasted), [](char c) { return utils::isAllowedChar(c); });
    deleteSelection();
    cursor = std::clamp(cursor, 0, length());
    std::string text = label.text;
    text.insert(static_cast<size_t>(cursor), pasted);
    cursor += static_cast<int>(pasted.size());
    // Too long a result loses characters at its front, not at the end of the pasted part. With a
    // limit of 12, "abcdefghij" and "12345" pasted at the end make 15; "abc" goes, "defghij12345"
    // stays and the cursor moves from 15 to 12.
    if (text.size() > format.maxLength) {
        const size_t excess = text.size() - format.maxLength;
        text.erase(0, excess);
        cursor -= static_cast<int>(excess);
    }
    label.setText(text);
    // If setText had put in a text longer than the limit, the excess can be larger than the
    // cursor, which would then be negative.
    cursor = std::clamp(cursor, 0, length());
    selectionStart = selectionEnd = cursor;
    layoutText();
    textChanged();
}

// The default text goes in first so that callbackEnter sees it. callbackEnter still runs before
// commitText, which unfocus calls; code that needs the committed value belongs in
// callbackFinished.
void TextArray::submit()
{
    if (label.text.empty())
        label.setText(defaultText);
    if (callbackEnter)
        callbackEnter();
    unfocus();
}

// ---- input ----

bool TextArray::isFieldShortcut(int code)
{
    switch (code) {
    case fw::key::Backspace:
    case fw::key::Tab:
    case fw::key::Return:
    case fw::key::KpEnter:
    case fw::key::Escape:
    case fw::key::Delete:
    case fw::key::Up:
    case fw::key::Down:
    case fw::key::Right:
    case fw::key::Left:
    case fw::key::Home:
    case fw::key::End:
    case 'a':
    case 'c':
    case 'v':
    // Cut and undo have no text form here; they stay in the field rather than act on the show.
    case 'x':
    case 'y':
    case 'z': return true;
    default: return false;
    }
}

void TextArray::keyDown(fw::KeyEvent& event)
{
    // A disabled field takes no keys, also when a focus group handed it the focus.
    if (!focused || event.isHandled() || !isVisible() || !enabled)
        return;
    const bool shift = event.isShiftDown();
    const bool cmd = event.isMetaDown();
    // Cmd (Ctrl on Linux) or the Super key: a shortcut, never a typed character. The keys the
    // field has no use for go on to the application's shortcuts.
    const bool shortcut = cmd || event.isControlDown();
    if (shortcut && !isFieldShortcut(event.getCode()))
        return;
    // Set before acting, for each key that gets this far, including those without effect here such
    // as Cmd+Z.
    event.setHandled();
    const int len = length();
    switch (event.getCode()) {
    case fw::key::Backspace: deleteBackward(); break;
    case fw::key::Tab: {
        // The lock keeps the group alive during the move; it is null when nothing else holds the
        // group any more, and Tab then just leaves the field.
        const std::shared_ptr<FocusGroup> group = focusGroup.lock();
        // A focused member is unfocused by the group's move itself: leave the focus once only.
        const bool groupMoves = focusedId == focusId && inFocusGroup(group);
        if (group) {
            if (shift)
                group->focusPrevious();
            else
                group->focusNext();
        }
        if (!groupMoves)
            unfocus();
        break;
    }
    case fw::key::Return:
    case fw::key::KpEnter: submit(); break;
    case fw::key::Escape: revertText(); break;
    case fw::key::Delete: deleteForward(); break;
    case fw::key::Up: increment(shift); break;
    case fw::key::Down: decrement(shift); break;
    case fw::key::Right:
        if (cmd) {
            cursor = selectionStart = selectionEnd = len;
        } else if (shift) {
            // Shift moves `selectionEnd` and lets the cursor follow; `selectionStart` stays as the
            // anchor, so the selection can shrink and turn over to the other side.
            selectionEnd = std::min(selectionEnd + 1, len);
            cursor = selectionEnd;
            blinkCounter = 1;
        } else if (!hasSelection()) {
            cursor = selectionStart = selectionEnd = std::min(cursor + 1, len);
        } else {
            // A plain arrow with a selection collapses it to the edge on its side without a
            // further step: for start 5 and end 2, Right gives 5 and Left gives 2.
            cursor = selectionStart = selectionEnd = std::max(selectionStart, selectionEnd);
        }
        // Shows the caret at once at its new place instead of leaving it in a dark phase of the
        // blinking.
        blinkOn = true;
        break;
    case fw::key::Left:
        if (cmd) {
            cursor = selectionStart = selectionEnd = 0;
        } else if (shift) {
            selectionEnd = std::max(selectionEnd - 1, 0);
            cursor = selectionEnd;
            blinkCounter = 1;
        } else if (!hasSelection()) {
            cursor = selectionStart = selectionEnd = std::max(cursor - 1, 0);
        } else {
            cursor = selectionStart = selectionEnd = std::min(selectionStart, selectionEnd);
        }
        blinkOn = true;
        break;
    case fw::key::Home: cursor = selectionStart = selectionEnd = 0; break;
    case fw::key::End: cursor = selectionStart = selectionEnd = len; break;
    default:
        if (shortcut) {
            if (event.getCode() == 'a')
                selectAll();
            else if (event.getCode() == 'c')
                copySelection();
            else if (event.getCode() == 'v')
                pasteText();
        } else {
            // The framework reports the keypad Enter as KpEnter, handled above.
            const char32_t ch = event.getCharUtf32();
            // Indices count bytes, so a character that takes several bytes in UTF-8 is entered as
            // a single "?" to keep one byte per character.
            insertChar(ch < 129 ? static_cast<int>(ch) : '?');
        }
        break;
    }
    dirty = true;
}

void TextArray::mouseMove(fw::MouseEvent& event)
{
    if (event.isHandled() || !enabled || !isVisible())
        return;
    const vec2 p(event.getPos());
    // The tooltip answers to the whole component with its caption, the pointer shape below to the
    // box alone.
    if (contains(rect, p))
        requestTooltip(format.tooltip, rect);
    if (contains(boxRect(), p)) {
        if (hasClearButton() && contains(clearButtonRect(), p)) {
            cursorType = -1;
            hover = false;
        } else {
            cursorType = 3;
            hover = true;
        }
    } else if (cursorType == 3 && hover) {
        cursorType = -1;
        hover = false;
    }
}

void TextArray::mouseDown(fw::MouseEvent& event)
{
    const vec2 p(event.getPos());
    const bool inside = contains(boxRect(), p);
    // Stands before the isHandled check so that a click taken by another component still ends the
    // edit and commits it.
    if (focused && !inside)
        unfocus();
    if (event.isHandled() || !isVisible() || !enabled || !inside)
        return;
    if (hasClearButton() && contains(clearButtonRect(), p)) {
        revertText();
    } else {
        // The focus comes first because it lays out the real content; indexAt then measures
        // against the positions the user will see. An already focused field keeps its `savedText`.
        if (!focused)
            takeFocus();
        setCursor(std::clamp(indexAt(p.x), 0, length()));
    }
    event.setHandled();
}

void TextArray::mouseDrag(fw::MouseEvent& event)
{
    if (event.isHandled() || !enabled)
        return;
    if (isVisible() && focused) {
        // Moves the free end only; the anchor is where mouseDown put it. The pointer may leave the
        // box, as indexAt then gives the first or last boundary.
        selectionEnd = indexAt(static_cast<float>(event.getX()));
        dirty = true;
    }
}

void TextArray::mouseDoubleClick(fw::MouseEvent& event)
{
    if (event.isHandled() || !enabled || !isVisible())
        return;
    // Selects without taking the focus; draw shows a selection only in a field that mouseDown has
    // focused.
    if (contains(boxRect(), vec2(event.getPos()))) {
        if (!label.text.empty()) {
            selectionStart = 0;
            selectionEnd = length();
            dirty = true;
        }
    } else if (focused) {
        unfocus();
    }
}

void TextArray::update()
{
    if (!isVisible())
        return;
    // Releases the shared id after unfocus or revertText. If another field has taken the focus
    // meanwhile, the id is no longer this one's and stays.
    if (!focused && focusedId == focusId)
        focusedId = -1;
    syncFromValue();
    // Only a focused field shows a caret, so the others need no redraw when the blink phase flips.
    if (focused && blinkOn != blinkState) {
        blinkState = blinkOn;
        dirty = true;
    }
}

void TextArray::draw()
{
    if (!isVisible())
        return;
    const Rectf box = boxRect();
    ColorA background = focused ? format.colorBackgroundFocused : format.colorBackground;
    ColorA border = focused ? format.colorBorderFocused : format.colorBorder;
    ColorA textColor = focused ? format.colorTextFocused : format.colorText;
    // Comes after the focus colours and overrides them, since a disabled field can still hold the
    // focus.
    if (!enabled) {
        background = format.colorBackgroundDisabled;
        border = format.colorBorderDisabled;
        textColor = format.colorTextDisabled;
    }
    Draw::rect(box, background);
    Draw::rectOutlineInside(box, border, 1.0f);

    if (focused) {
        // Whole coordinates keep the caret and selection edges sharp: a baseline at 120.5 gives a
        // top of 107 and a bottom of 123.
        const float top = std::trunc(textPosition.y - 13.0f);
        const float bottom = std::trunc(textPosition.y + 3.0f);
        if (hasSelection())
            Draw::rect(Rectf(charX(selectionStart), bottom, charX(selectionEnd), top), format.colorSelection);
        if (blinkOn) {
            const float x = charX(cursor);
            Draw::lineQuad(ColorA(1.0f, 1.0f, 1.0f, 1.0f), false, x, bottom, x, top, 1.0f);
        }
    }

    // The disabled text takes precedence over any content. The placeholder gives way as soon as
    // the field is focused, even while it is still empty.
    if (format.showDisabledText && !enabled)
        Draw::text(format.disabledText, textPosition, textColor, 0, 13.0f);
    else if (!focused && label.text.empty() && !format.placeholder.empty())
        Draw::text(format.placeholder, textPosition, format.colorPlaceholder, 0, 13.0f);
    else if (!label.text.empty())
        Draw::text(getDisplayLabel().text, textPosition, textColor, 0, 13.0f);

    const ColorA captionColor = enabled ? format.colorLabel : format.colorLabelDisabled;
    if (!format.text.empty())
        Draw::text(format.text, vec2(rect.x1, textPosition.y), captionColor, 0, 13.0f);
    // Drawn 5 to the right of the box, outside `localRect`; a neighbour placed by this component's
    // width has to leave room for it.
    if (!format.unitLabel.empty())
        Draw::text(format.unitLabel, vec2(box.x2 + 5.0f, textPosition.y), captionColor, 0, 13.0f);

    // Same square and same condition as hasClearButton: with text the close picture, 1 smaller on
    // each side, and without text the format's icon, which takes no click of its own.
    if (format.icon) {
        const Rectf square = clearButtonRect();
        if (!label.text.empty())
            Draw::texture(closePicture(), Rectf(square.x1 + 1.0f, square.y1 + 1.0f, square.x2 - 1.0f, square.y2 - 1.0f));
        else
            Draw::texture(format.icon, square);
    }
}

} // namespace ks
