#include "core/CursorState.h"

namespace ks {

int cursorType = -1;
TooltipRequest tooltipRequest;

void requestTooltip(const std::string& text, const Rectf& rect)
{
    tooltipRequest.text = text;
    tooltipRequest.rect = rect;
    tooltipRequest.pending = true;
}

} // namespace ks
