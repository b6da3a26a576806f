/*
 * Holds the one cursor state that widgets overwrite and the cursor polls; a later tooltip request
 * replaces an earlier one.
 */
#include "core/CursorState.h"

namespace ks {

int cursorType = -1;
float cursorAngle = 0.0f;
TooltipRequest tooltipRequest;
std::function<void()> systemPointerHook;

void requestTooltip(const std::string& text, const Rectf& rect)
{
    tooltipRequest.text = text;
    tooltipRequest.rect = rect;
    tooltipRequest.pending = true;
}

void showSystemPointer()
{
    cursorType = -1;
    // Runs after the type is set, so the hook already sees -1.
    if (systemPointerHook)
        systemPointerHook();
}

} // namespace ks
