/*
 * Shows the progress of a load and turns a click on "Cancel" into a request in the shared
 * LoadControl. LoadIndicator::update() copies the counts and the status out of the control under
 * its mutex, and draw() works from those copies without locking. The request goes the other way:
 * the button sets state 4 under the same mutex and leaves the dialog open. Closing it only marks
 * it disposed.
 */
#include "ui/LoadDialog.h"

#include "draw/Draw.h"
#include "draw/FitText.h"
#include "draw/ViewStack.h"
#include "ui/Button.h"
#include "ui/Content.h"
#include "ui/SimpleText.h"

#include <algorithm>

namespace ks {

// ---- LoadIndicator ----

LoadIndicator::LoadIndicator(Rectf& parentRect_, Rectf& clipRect_, const vec2& offset_,
                             std::shared_ptr<LoadControl> control_)
    : UiComponent(parentRect_, clipRect_, offset_, 0, 0), control(std::move(control_))
{
    // A base constructor cannot reach this class's override, so the size and the bar are set up
    // here.
    resize();
}

LoadIndicator::~LoadIndicator() = default;

void LoadIndicator::resize()
{
    // The order matters: barRect is built from rect, so it comes after updatePosition(). The bar
    // takes the lowest 3 of the 30 units of height, the status line the space above it.
    localRect = Rectf(0.0f, 0.0f, parentRect.getWidth(), 30.0f);
    updatePosition();
    barRect = Rectf(0.0f, 0.0f, localRect.getWidth(), 3.0f).getOffset(vec2(rect.x1, rect.y1 + 27.0f));
}

// Locks the mutex itself, so a caller must not hold it already; update() lets go of its own lock
// first.
std::string LoadIndicator::buildStatus()
{
    std::lock_guard lock(control->mutex);
    // Clamped before the cast, since a negative count would turn into a huge length. In state 1
    // with 2 dots the line reads "Loading project file.."; the control's own text is returned
    // without added dots.
    const std::string dots(static_cast<size_t>(std::clamp(control->dots, 0, 3)), '.');
    if (control->state == 4)
        return "Canceling" + dots;
    if (control->state == 1)
        return "Loading project file" + dots;
    return control->text;
}

void LoadIndicator::update()
{
    if (!isVisible() || !enabled)
        return;
    float fraction = 0.0f;
    {
        // The inner block ends the lock before buildStatus() takes it again. A total of 0 leaves
        // the fraction at 0 instead of dividing by it, and the casts keep 3 of 4 at 0.75 rather
        // than 0.
        std::lock_guard lock(control->mutex);
        if (control->total != 0)
            fraction = static_cast<float>(control->done) / static_cast<float>(control->total);
    }
    if (fraction != progress) {
        progress = fraction;
        dirty = true;
    }
    std::string status = buildStatus();
    if (status != statusText) {
        statusText = std::move(status);
        dirty = true;
    }
}

std::string LoadIndicator::shownStatus() const
{
    // Cut only for drawing: statusText stays whole, so update() compares full texts and a wider
    // bar shows more of it.
    return utils::fitText(statusText, true, barRect.getWidth(), 13.0f);
}

void LoadIndicator::draw()
{
    if (!isVisible())
        return;
    Draw::rect(barRect, ColorA(0.08f, 0.08f, 0.08f, 1.0f));
    // A worker's done count past its total still fills the bar only once.
    const float shown = std::clamp(progress, 0.0f, 1.0f);
    // The filled part lies over the dark track: progress 0.25 on a bar 200 wide fills 50.
    Draw::rect(Rectf(barRect.x1, barRect.y1, barRect.x1 + barRect.getWidth() * shown, barRect.y2),
               ColorA(0.0f, 0.4765f, 0.7968f, 1.0f));
    Draw::text(shownStatus(), vec2(barRect.x1, barRect.y1 - 12.0f),
               ColorA(1.0f, 1.0f, 1.0f, 1.0f), 0, 13.0f);
}

// ---- LoadDialog ----

namespace {
const ColorA loadFill{0.159f, 0.159f, 0.159f, 1.0f};
} // namespace

LoadDialog::LoadDialog(std::shared_ptr<LoadControl> control_, Format format)
    : Dialog(Dialog::Format()), control(std::move(control_)), title(std::move(format.title))
{
    // These settings come before resize(), and resize() before the window, which is built from the
    // windowRect computed there.
    showCloseButton = false;
    sizeFraction = vec2(0.0f);
    minSize = vec2(400.0f, 150.0f);
    resize();

    auto window = std::make_shared<SimpleWindow>(windowRect);
    windows.push_back(window);
    auto page = std::make_shared<Content>(window->contentRect, window->viewRect);
    page->background = loadFill;
    window->addContent(page);

    SimpleText::Format titleFormat;
    titleFormat.color = ColorA(1.0f, 1.0f, 1.0f, 1.0f);
    titleFormat.align = 2;
    titleFormat.verticalAlign = 0;
    titleFormat.fontSize = 18.0f;
    page->components.push_back(
        std::make_shared<SimpleText>(page->contentRect, page->contentRect, vec2(0.0f, 15.0f), title, titleFormat));

    indicator = std::make_shared<LoadIndicator>(page->contentRect, page->contentRect, vec2(0.0f, 65.0f), control);
    page->components.push_back(indicator);

    // Ten units of space on each side of the text, but at least 60 in all: a text 35 wide gives
    // 60, one 50 wide gives 70.
    const float width = std::max(Draw::textWidth("Cancel", 13.0f).x + 20.0f, 60.0f);
    Button::Format cancel;
    cancel.setVerticalAlign(1)
        .setAlign(1)
        .setText("Cancel")
        .setColor(loadFill)
        .setColorHover(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressed(ColorA(0.66f, 0.66f, 0.66f, 1.0f))
        .setColorText(ColorA(1.0f, 1.0f, 1.0f, 1.0f))
        .setSize(vec2(width, 20.0f));
    // The click handler holds the control itself rather than the dialog, so the control lives at
    // least as long as the button.
    auto shared = control;
    page->components.push_back(std::make_shared<Button>(
        page->contentRect, page->contentRect,
        [shared] {
            // A finished or cancelled load keeps its state, or its completion would never run.
            std::lock_guard lock(shared->mutex);
            if (shared->state >= 1 && shared->state <= 3)
                shared->state = 4;
        },
        vec2(0.0f, 20.0f), cancel));
}

LoadDialog::~LoadDialog() = default;

void LoadDialog::resize()
{
    updateRect();
    windowRect = Rectf(rect.x1 + 35.0f, rect.y1, rect.x2 - 35.0f, rect.y2);
    // The dialog's own rectangles are kept up to date even while it is closed; its windows follow
    // only while it is open.
    if (!open)
        return;
    for (auto& w : windows)
        w->resize();
    closeButton.resize();
}

void LoadDialog::mouseDown(fw::MouseEvent& event)
{
    if (!open)
        return;
    for (auto& w : windows)
        w->mouseDown(event);
    // Marked after the forwarding, so that this dialog's mark does not keep the press from its own
    // components.
    event.setHandled();
}

void LoadDialog::keyDown(fw::KeyEvent& event)
{
    if (open)
        event.setHandled();
}

void LoadDialog::draw()
{
    // A closed dialog returns before drawBackdrop(), so the pop at the end is reached only
    // together with that call.
    if (!open)
        return;
    drawBackdrop(loadFill);
    for (auto& w : windows)
        w->draw();
    ViewStack::pop();
}

void LoadDialog::onClose()
{
    disposed = true;
}

} // namespace ks
