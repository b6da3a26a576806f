#pragma once
// The cursor values widgets write without knowing the cursor object: the picture to show and the
// tooltip they ask for. Plain process-wide values on the main thread; Cursor reads them once
// per frame.
#include "fw/Geometry.h"

#include <functional>
#include <string>

namespace ks {

// -1 the system arrow, 0 to 2 the resize pictures, 3 the text cursor, higher the other pictures.
extern int cursorType;
// Radians the custom picture is turned by (the resize and rotation pictures follow a turned shape).
extern float cursorAngle;

// A new picture starts unturned.
inline void setCursorType(int type)
{
    cursorType = type;
    cursorAngle = 0.0f;
}

// A pane divider is under the mouse or being dragged (cursor types 0 to 2); scrollbars then
// leave presses and drags to it.
inline bool isResizeCursorActive()
{
    return cursorType >= 0 && cursorType <= 2;
}

// The tooltip asked for since the cursor last looked; the latest request wins.
struct TooltipRequest {
    std::string text;
    Rectf rect;
    bool pending = false;
};
extern TooltipRequest tooltipRequest;

// Widgets call it on every mouse move over their hover area; the same text and rectangle again
// leave a shown tooltip as it is.
void requestTooltip(const std::string& text, const Rectf& rect);

// Native dialogs need the system pointer: the arrow type at once, and the pointer shown before
// the dialog opens through the hook the cursor installs (none before the cursor exists).
void showSystemPointer();
extern std::function<void()> systemPointerHook;

} // namespace ks
