/*
 * Implements the modal dialog and the list of open dialogs. show() puts a dialog at the front of
 * the list and reopen() prepares it, after which the static fan-out functions pass it updates,
 * input and drawing. Input runs from newest to oldest and drawing from oldest to newest, so the
 * dialog on top reacts first and is painted last. Closing runs onClose() and clears `open`, but a
 * dialog leaves the list only when `disposed` is set and removeClosed() runs, or when clearAll()
 * empties the list.
 */
#include "ui/Dialog.h"

#include "core/Actions.h"
#include "core/CursorState.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "utils/WindowSize.h"

#include "fw/Assets.h"
#include "fw/Log.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace ks {

namespace {

constexpr int closeDialogAction = 2;
const ColorA dialogFill{0.22f, 0.22f, 0.22f, 1.0f};

Button::Format closeButtonFormat()
{
    Button::Format f;
    f.setAlign(1)
        .setVerticalAlign(0)
        .setColor(dialogFill)
        .setColorHover(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setSize(vec2(20.0f, 20.0f))
        .setImagePadding(vec2(3.0f, 3.0f));
    return f;
}

// A missing picture leaves the button without icon rather than the dialog unbuilt.
fw::DataSourceRef closePicture()
{
    try {
        return fw::loadAsset("bClose.png");
    } catch (const std::exception& e) {
        KS_LOG_E("dialog close picture not loaded: " << e.what());
        return nullptr;
    }
}

vec2 windowSize()
{
    return vec2(utils::getWindowSize(fw::App::get()));
}

} // namespace

Dialog::Dialog(Format format)
    : sizeFraction(format.size / 100.0f),
      minSize(format.minSize),
      fixedWidth(format.fixedWidth),
      fixedHeight(format.fixedHeight),
      closeButton(rect, rect, closeDialogAction, format.closeOffset, closePicture(), closeButtonFormat())
{
    // The rectangle has to be computed before the close button is placed, since the button sits
    // relative to it.
    updateRect();
    closeButton.resize();
}

Dialog::~Dialog() = default;

// Takes the larger of the fraction and the minimum, cuts it to the window, then restores the
// minimum. A 1000 x 800 window with 50 percent and a minimum of 400 x 300 gives 500 x 400 at (250,
// 200). In a window 300 wide the width goes back to 400 and x becomes -50, so the dialog sticks
// out equally on both sides. The cut to the window therefore matters for fractions above 1.
// Rounding the corner keeps it on whole coordinates.
Rectf Dialog::updateRect()
{
    const vec2 w = windowSize();
    const vec2 d(std::round(sizeFraction.x * w.x), std::round(sizeFraction.y * w.y));
    const vec2 m = glm::max(minSize, d);
    float width = w.x < m.x ? w.x : m.x;
    float height = w.y < m.y ? w.y : m.y;
    if (minSize.x > width || fixedWidth)
        width = minSize.x;
    if (minSize.y > height || fixedHeight)
        height = minSize.y;
    const float x = std::round((w.x - width) / 2.0f);
    const float y = std::round((w.y - height) / 2.0f);
    rect = Rectf(x, y, x + width, y + height);
    return rect;
}

void Dialog::show()
{
    // shared_from_this() needs the dialog to be owned by a shared_ptr already. Nothing checks for
    // duplicates, so a dialog still in the list is brought back with reopen(); a second show()
    // would list it twice and feed it each event twice.
    registerOpen(shared_from_this());
    reopen();
}

void Dialog::reopen()
{
    cursorType = -1;
    // A closed dialog ignores mouse moves, so the button could still carry the hover colour from
    // its last use.
    closeButton.currentColor = closeButton.color;
    // onOpen() runs while `open` is still false, so windows can be filled before anything is laid
    // out. The flag must be set before resize() and update(), which otherwise skip the windows.
    onOpen();
    open = true;
    resize();
    update();
}

void Dialog::close()
{
    // onClose() still sees `open` as true. There is no check for a dialog that is already closed,
    // so a second call runs onClose() again.
    onClose();
    open = false;
}

void Dialog::onOpen() {}

void Dialog::onClose() {}

void Dialog::resize()
{
    updateRect();
    if (!open)
        return;
    for (auto& w : windows)
        w->resize();
    closeButton.resize();
}

void Dialog::update()
{
    if (!open)
        return;
    // A closed dialog returned above and does not ask for the action. After closing here, the
    // windows still get this one update.
    if (takeAction(closeDialogAction)) {
        onClose();
        open = false;
    }
    closeButton.update();
    for (auto& w : windows)
        w->update();
}

void Dialog::mouseDown(fw::MouseEvent& event)
{
    if (!open)
        return;
    const vec2 p(event.getPos());
    const bool inClose = showCloseButton && UiComponent::contains(closeButton.rect, p);
    const bool inside = UiComponent::contains(rect, p);
    // A press that is already handled cannot close the dialog. As the newest dialog is fed first
    // and marks the press handled, a press outside it does not also close the dialogs beneath it.
    if ((inClose || (!inside && closeOnClickOutside)) && !event.isHandled()) {
        onClose();
        open = false;
        event.setHandled();
    }
    // Reached even when the press has just closed the dialog; the windows then see an event
    // already marked handled.
    for (auto& w : windows)
        w->mouseDown(event);
    event.setHandled();
}

void Dialog::mouseUp(fw::MouseEvent& event)
{
    if (!open)
        return;
    if (showCloseButton)
        closeButton.mouseUp(event);
    for (auto& w : windows)
        w->mouseUp(event);
    event.setHandled();
}

void Dialog::mouseDrag(fw::MouseEvent& event)
{
    if (!open)
        return;
    for (auto& w : windows)
        w->mouseDrag(event);
    event.setHandled();
}

void Dialog::mouseMove(fw::MouseEvent& event)
{
    if (!open)
        return;
    if (showCloseButton)
        closeButton.mouseMove(event);
    for (auto& w : windows)
        w->mouseMove(event);
    event.setHandled();
}

void Dialog::mouseWheel(fw::MouseEvent& event)
{
    if (!open)
        return;
    for (auto& w : windows)
        w->mouseWheel(event);
    event.setHandled();
}

void Dialog::mouseDoubleClick(fw::MouseEvent& event)
{
    if (!open)
        return;
    for (auto& w : windows)
        w->mouseDoubleClick(event);
    event.setHandled();
}

void Dialog::keyDown(fw::KeyEvent& event)
{
    if (!open)
        return;
    // The windows first: a field being edited takes Escape to revert itself, and only an
    // Escape nobody took closes the dialog.
    for (auto& w : windows)
        w->keyDown(event);
    if (event.getCode() == fw::key::Escape && !event.isHandled()) {
        onClose();
        open = false;
    }
    // Set even when Escape has just closed this dialog, so the same key press does not close the
    // next one in the list.
    event.setHandled();
}

void Dialog::keyUp(fw::KeyEvent& event)
{
    if (!open)
        return;
    for (auto& w : windows)
        w->keyUp(event);
}

void Dialog::drawBackdrop(const ColorA& fill)
{
    const vec2 size = windowSize();
    // The view pushed here stays in place for the caller to draw in, so each call needs a matching
    // ViewStack::pop() once the dialog's content is drawn.
    ViewStack::push(size, vec2(0.0f));
    Draw::rect(Rectf(vec2(0.0f), size), ColorA(0.0f, 0.0f, 0.0f, 0.5f));
    Draw::rect(rect, fill);
}

void Dialog::draw()
{
    if (!open)
        return;
    drawBackdrop(dialogFill);
    for (auto& w : windows)
        w->draw();
    // Drawn after the windows so that they cannot cover it.
    if (showCloseButton)
        closeButton.draw();
    ViewStack::pop();
}

void Dialog::drawOverlay()
{
    if (!open)
        return;
    for (auto& w : windows)
        w->drawOverlay();
}

// ---- the open-dialog list ----

Dialog::List& Dialog::openDialogs()
{
    static List list;
    return list;
}

void Dialog::registerOpen(std::shared_ptr<Dialog> dialog)
{
    auto& list = openDialogs();
    // Inserting invalidates iterators into the list, which is why the fan-out runs over a copy. A
    // dialog shown by a button's action is not in that copy and gets no part of the event that
    // opened it.
    list.insert(list.begin(), std::move(dialog));
}

Dialog::List Dialog::removeClosed()
{
    auto& list = openDialogs();
    // Tests `disposed`, not `open`: a dialog that is merely closed stays listed and can be
    // reopened.
    std::erase_if(list, [](const std::shared_ptr<Dialog>& d) { return d->disposed; });
    return list;
}

void Dialog::clearAll()
{
    // Drops the references without calling onClose(); a dialog that is also held elsewhere lives
    // on with its `open` flag unchanged.
    openDialogs().clear();
}

void Dialog::updateAll(List& list)
{
    for (auto& d : list)
        d->update();
}

void Dialog::resizeAll(List& list)
{
    for (auto& d : list)
        d->resize();
}

void Dialog::drawAll(List& list)
{
    // The list is newest first, so walking it backwards paints the newest last, with its dimming
    // over the older dialogs.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        (*it)->draw();
}

void Dialog::drawOverlayAll(List& list)
{
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        (*it)->drawOverlay();
}

void Dialog::mouseMoveAll(List& list, fw::MouseEvent& event)
{
    for (auto& d : list)
        d->mouseMove(event);
}

void Dialog::mouseDragAll(List& list, fw::MouseEvent& event)
{
    for (auto& d : list)
        d->mouseDrag(event);
}

void Dialog::mouseDownAll(List& list, fw::MouseEvent& event)
{
    for (auto& d : list)
        d->mouseDown(event);
}

void Dialog::mouseUpAll(List& list, fw::MouseEvent& event)
{
    for (auto& d : list)
        d->mouseUp(event);
}

void Dialog::mouseWheelAll(List& list, fw::MouseEvent& event)
{
    for (auto& d : list)
        d->mouseWheel(event);
}

void Dialog::mouseDoubleClickAll(List& list, fw::MouseEvent& event)
{
    for (auto& d : list)
        d->mouseDoubleClick(event);
}

void Dialog::keyDownAll(List& list, fw::KeyEvent& event)
{
    for (auto& d : list)
        d->keyDown(event);
}

void Dialog::keyUpAll(List& list, fw::KeyEvent& event)
{
    for (auto& d : list)
        d->keyUp(event);
}

} // namespace ks
