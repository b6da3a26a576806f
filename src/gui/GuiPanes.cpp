// The pane layout of the main window: regions from three sizes (library width, options width,
// height of the lower part), the three dividers that change them, their snapping, easing and
// grip tabs, and the separator lines.
#include "gui/Gui.h"

#include "core/CursorState.h"
#include "draw/Draw.h"
#include "ui/Menu.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ks {

namespace {

// Indices into Gui::windows, so the order must match the list filled in setup. The status pane,
// last in that list, has no name here because no code picks it by index.
enum Pane { MenuPane, LibraryPane, PreviewPane, LibraryToolsPane, TimelineToolsPane, OptionsPane, TimelinePane };

const Color panelGrey(0.159f, 0.159f, 0.159f);
const Color separatorGrey(0.2421f, 0.2421f, 0.2578f);
const ColorA accentBlue(0.0f, 0.4765f, 0.7968f, 1.0f);

// Both edges count: a mouse on the divider's outermost pixel still grabs it.
bool inside(const Rectf& r, vec2 p)
{
    return p.x >= r.x1 && p.x <= r.x2 && p.y >= r.y1 && p.y <= r.y2;
}

// Also the space the timeline divider must leave above itself, and the offset from the divider to
// the top of the options and timeline panes.
float menuHeight()
{
    return Draw::pixelAlign(28.0f);
}

float statusHeight()
{
    return Draw::pixelAlign(24.0f);
}

// One step toward the target; the last pixel is jumped. A step from one pixel away would be
// rounded back by the layout's pixel alignment, and the easing would never end.
void ease(float& value, float target)
{
    if (value == target)
        return;
    // Each step covers 40 percent of what is left, so a library opening from 0 to 400 goes through
    // 160, 256 and 313.6.
    const float diff = target - value;
    value = std::abs(diff) <= 1.0f ? target : value + 0.4f * diff;
}

} // namespace

void Gui::layout()
{
    const vec2 size(Menu::windowSize());
    windowRect = Rectf(0.0f, 0.0f, size.x, size.y);
    const float menuH = menuHeight();
    const float statusH = statusHeight();
    // The member itself is rounded, not just the rectangles, so the next easing step starts from
    // the aligned width.
    optionsWidth = Draw::pixelAlign(optionsWidth);
    // Smaller windows show the top left of an 800 x 600 layout.
    windowRect.x2 = std::max(windowRect.x2, 800.0f);
    windowRect.y2 = std::max(windowRect.y2, 600.0f);
    const float W = windowRect.getWidth();
    const float H = windowRect.getHeight();
    // A library that filled the whole width keeps filling it.
    if (libraryWidth >= previousWindowRect.getWidth())
        libraryWidth = W;
    // Keeps the divider below the menu: with H 600 and a menu of 28, a lower part of 590 is cut to
    // 572.
    if (menuH > H - timelineHeight)
        timelineHeight = H - menuH;

    // y of the horizontal divider. With H 800 and a lower part of 397 it is 403: the library ends
    // there, the tools strip runs from 404 to 431, and the options pane from 431 down to the
    // status line.
    const float top = H - timelineHeight;
    menuRect = Rectf(0.0f, 0.0f, W, menuH);
    libraryRect = Rectf(0.0f, menuH + 1.0f, libraryWidth, top);
    previewRect = Rectf(libraryWidth, menuH + 1.0f, W, top);
    libraryToolsRect = Rectf(0.0f, top + 1.0f, optionsWidth - 6.0f, top + menuH);
    timelineToolsRect = Rectf(optionsWidth - 6.0f, top + 1.0f, W, top + menuH);
    optionsRect = Rectf(0.0f, top + menuH, optionsWidth, H - statusH);
    timelineRect = Rectf(optionsWidth, top + menuH, W, H - statusH);
    statusRect = Rectf(0.0f, H - statusH, W, H);

    // Dividers are four pixels thick and centred on the pane edge: a library 400 wide gives 398 to
    // 402. This one ends at the horizontal divider's centre, so the two hit areas overlap at the
    // junction.
    libraryDividerRect = Rectf(libraryRect.x2 - 2.0f, libraryRect.y1, libraryRect.x2 + 2.0f, libraryRect.y2);
    timelineDividerRect = Rectf(0.0f, libraryRect.y2 - 2.0f, previewRect.x2, libraryRect.y2 + 2.0f);
    // The top of the options pane holds its tabs, not the divider.
    optionsDividerRect = Rectf(optionsRect.x2 - 2.0f, optionsRect.y1 + 35.0f, optionsRect.x2 + 2.0f, optionsRect.y2);

    // The 30 is half of gripRect's height of 60, which centres the tab on the pane's height. It
    // sits at the left edge even when the library fills the window.
    libraryGripPos = vec2(libraryRect.x1, libraryRect.y1 + libraryRect.getHeight() / 2.0f - 30.0f);
    optionsGripPos = vec2(optionsRect.x1, optionsRect.y1 + optionsRect.getHeight() / 2.0f - 30.0f);

    // Aligned only after the dividers and grips were derived, so those come from the unrounded
    // edges.
    libraryToolsRect = Draw::pixelAlign(libraryToolsRect);
    timelineToolsRect = Draw::pixelAlign(timelineToolsRect);
    libraryRect = Draw::pixelAlign(libraryRect);
    previewRect = Draw::pixelAlign(previewRect);
    optionsRect = Draw::pixelAlign(optionsRect);
    optionsDividerRect = Draw::pixelAlign(optionsDividerRect);
    libraryDividerRect = Draw::pixelAlign(libraryDividerRect);
    statusMessagePos = statusRect.getUpperLeft();
    // Stored last, because the next call compares the library with the old width: a library of
    // 1200 in a window of 1200 becomes 1400 when the window grows to 1400.
    previousWindowRect = windowRect;
}

void Gui::relayout()
{
    layout();
    for (auto& window : windows)
        window->resize();
    Dialog::resizeAll(dialogs);
}

bool Gui::libraryFolded() const
{
    // At 0 the library is hidden, at full width the preview is. Exact comparison works because
    // ease writes the target itself on its last step.
    return libraryWidth == 0.0f || libraryWidth == windowRect.getWidth();
}

Rectf Gui::libraryGripRect() const
{
    return gripRect.getOffset(libraryGripPos);
}

Rectf Gui::optionsGripRect() const
{
    return gripRect.getOffset(optionsGripPos);
}

void Gui::easePanes()
{
    ease(libraryWidth, targetLibraryWidth);
    ease(optionsWidth, targetOptionsWidth);
    ease(timelineHeight, targetTimelineHeight);
    if (libraryWidth == targetLibraryWidth && optionsWidth == targetOptionsWidth && timelineHeight == targetTimelineHeight)
        animating = false;
    // Also needed on the step that ends the easing, or the panes would stay one step behind their
    // final sizes.
    relayout();
}

void Gui::hoverPanes(fw::MouseEvent& event)
{
    // Something above the dividers took the move, so a press at this spot must not grab one.
    if (event.isHandled()) {
        libraryDividerActive = optionsDividerActive = timelineDividerActive = false;
        return;
    }
    const vec2 pos(event.getPos());
    // These flags hold through a whole drag, since mouseDrag does not call hoverPanes; a fast
    // mouse that leaves the narrow strip keeps its divider.
    libraryDividerActive = inside(libraryDividerRect, pos);
    optionsDividerActive = inside(optionsDividerRect, pos);
    timelineDividerActive = inside(timelineDividerRect, pos);
    if (libraryDividerActive || optionsDividerActive || timelineDividerActive)
        cursorSet = true;
    // Written directly: the cursor's own setter would also reset its rotation.
    if (libraryDividerActive)
        cursorType = timelineDividerActive ? 2 : 0;
    else if (optionsDividerActive)
        cursorType = 0;
    else if (timelineDividerActive)
        cursorType = 1;
    else if (cursorSet) {
        // Given back once; later the panes may set their own cursors.
        cursorSet = false;
        cursorType = -1;
    }
    if (libraryFolded())
        libraryGripColor = inside(libraryGripRect(), pos) ? separatorGrey : panelGrey;
    if (optionsWidth == 0.0f)
        optionsGripColor = inside(optionsGripRect(), pos) ? separatorGrey : panelGrey;
}

void Gui::pressPanes(fw::MouseEvent& event)
{
    // Marks the press so that the panes, which get it next, can tell it is taken.
    if (libraryDividerActive || optionsDividerActive || timelineDividerActive)
        event.setHandled();
    // Panes under a moving divider draw straight to the screen until the release.
    if (windows.size() > TimelinePane) {
        // The options divider changes only the two lower panes and the library divider only the
        // two upper ones; the timeline divider changes all four.
        if (optionsDividerActive || timelineDividerActive) {
            windows[OptionsPane]->beginLiveResize();
            windows[TimelinePane]->beginLiveResize();
        }
        if (libraryDividerActive || timelineDividerActive) {
            windows[LibraryPane]->beginLiveResize();
            windows[PreviewPane]->beginLiveResize();
        }
    }
}

void Gui::pressGrips(fw::MouseEvent& event)
{
    const vec2 pos(event.getPos());
    if (!event.isHandled() && event.isLeftDown()) {
        if (libraryFolded() && inside(libraryGripRect(), pos)) {
            // Only the target is set here; easePanes does the moving over the next updates.
            targetLibraryWidth = defaultLibraryWidth;
            animating = true;
            libraryGripColor = panelGrey;
        }
        if (optionsWidth == 0.0f && inside(optionsGripRect(), pos)) {
            targetOptionsWidth = defaultOptionsWidth;
            animating = true;
            optionsGripColor = panelGrey;
        }
    }
    // Outside the test above on purpose: a press on a divider is already handled, and releasePanes
    // measures the options drag from this position.
    pressPos = lastMousePos = pos;
}

void Gui::dragPanes(fw::MouseEvent& event)
{
    if (event.isHandled() || !event.isLeftDown())
        return;
    const float W = windowRect.getWidth();
    const float H = windowRect.getHeight();
    const float x = static_cast<float>(event.getX());
    const float y = static_cast<float>(event.getY());
    // Tested before the snap checks further down, which run even when no divider is active.
    const bool anyActive = libraryDividerActive || optionsDividerActive || timelineDividerActive;
    if (anyActive) {
        event.setHandled();
        if (libraryDividerActive) {
            libraryWidth = targetLibraryWidth = x;
            // Near the left edge the library folds: at x 20 it is 20 wide now and eases to 0. The
            // check below does the same on the right, where x 1190 in a window of 1200 eases to
            // 1200.
            if (x <= 29.0f) {
                targetLibraryWidth = 0.0f;
                animating = true;
                librarySnapped = true;
            }
            if (x > W - 20.0f) {
                targetLibraryWidth = W;
                animating = true;
                librarySnapped = true;
            }
        }
        // Right of the default width the mouse is ignored and the pane keeps its last width; to
        // the left it stops at 10, so a drag never reaches 0 and the grip stays hidden.
        if (optionsDividerActive && x <= defaultOptionsWidth)
            optionsWidth = targetOptionsWidth = std::max(x, 10.0f);
        if (timelineDividerActive) {
            const float h = H - y;
            timelineHeight = targetTimelineHeight = h;
            // With H 800, a menu of 28 and the mouse at y 20, h is 780 and the target becomes 772,
            // which leaves just the menu above.
            if (menuHeight() > H - h) {
                targetTimelineHeight = H - menuHeight();
                animating = true;
                timelineSnapped = true;
            }
            // The lower part never gets smaller than its tools strip plus the status line. Size
            // and target are both set, so it stops there at once.
            const float lowest = libraryToolsRect.getHeight() + statusRect.getHeight();
            if (lowest > h) {
                timelineHeight = targetTimelineHeight = lowest;
                animating = true;
                timelineSnapped = true;
            }
        }
        relayout();
    }
    // Back in the middle band: the divider follows the mouse again.
    if (librarySnapped && x >= 201.0f && x < W - 200.0f) {
        // The band is narrower than the snap limits, 201 up to 1000 in a window of 1200, so the
        // library does not flicker between folding and following. The target already equals x from
        // this drag, so easing can stop.
        librarySnapped = false;
        libraryDividerActive = true;
        animating = false;
    }
    if (timelineSnapped && H - y > 150.0f && y > menuHeight() + 100.0f) {
        timelineSnapped = false;
        timelineDividerActive = true;
        // Easing toward the snap would pull the lower part away from the mouse until the next drag.
        targetTimelineHeight = timelineHeight;
    }
}

void Gui::releasePanes()
{
    librarySnapped = timelineSnapped = false;
    if (optionsDividerActive && !std::exchange(dividerReset, false)) {
        // Pressed at 250 and released at 200, the pane was pulled in by 50 and shrinks to 10.
        // Released at 240 it springs back to 250, and one pulled out from 10 to 60 opens to 250 as
        // well.
        if (pressPos.x - optionsWidth > 20.0f) {
            if (optionsWidth < 250.0f) {
                targetOptionsWidth = 10.0f;
                animating = true;
            }
        } else if (optionsWidth > 10.0f) {
            targetOptionsWidth = 250.0f;
            animating = true;
        }
    }
    // Called on every window although pressPanes started only some, so endLiveResize has to accept
    // a window without a matching begin.
    for (auto& window : windows)
        window->endLiveResize();
}

bool Gui::doubleClickPanes(fw::MouseEvent& event)
{
    if (event.isHandled() || !event.isLeftDown())
        return false;
    if (libraryDividerActive) {
        targetLibraryWidth = 400.0f;
        animating = true;
    }
    if (optionsDividerActive) {
        // Toggles: exactly 250 folds to 0, where the grip appears, and any other width, such as
        // the 10 left by a release, opens to 250.
        targetOptionsWidth = optionsWidth == 250.0f ? 0.0f : 250.0f;
        animating = true;
    }
    if (timelineDividerActive) {
        targetTimelineHeight = 397.0f;
        animating = true;
    }
    if (!libraryDividerActive && !optionsDividerActive && !timelineDividerActive)
        return false;
    // Tells releasePanes that this button release ends a reset, not a drag of the options divider.
    dividerReset = true;
    relayout();
    return true;
}

void Gui::drawPanes()
{
    Draw::line(vec2(libraryToolsRect.x1, libraryToolsRect.y1), vec2(timelineToolsRect.x2, timelineToolsRect.y1),
               ColorA(separatorGrey, 1.0f), false, 1.0f);
    // Lies at the same height as the grey line above, y 404 for a divider at 403, and is drawn
    // after it, so the blue covers the grey along the library's width.
    Draw::line(vec2(libraryRect.x1, libraryRect.y2 + 1.0f), vec2(libraryRect.x2, libraryRect.y2 + 1.0f), accentBlue,
               false, 1.0f);
    Draw::line(vec2(menuRect.x1 + 0.1f, menuRect.y2 + 0.1f), vec2(menuRect.x2 + 0.1f, menuRect.y2 + 0.1f),
               ColorA(separatorGrey, 1.0f), false, 1.0f);
    // Drawn last so that the tabs lie over the separator lines.
    if (libraryFolded())
        Draw::rect(libraryGripRect(), ColorA(libraryGripColor, 1.0f));
    if (optionsWidth == 0.0f)
        Draw::rect(optionsGripRect(), ColorA(optionsGripColor, 1.0f));
}

} // namespace ks
