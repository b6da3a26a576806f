#pragma once
// Widget tests: the renderers on a headless context, and the process-wide values widgets write
// (pending actions, cursor type and tooltip, keyboard focus) cleared before and after each test.
#include "core/Actions.h"
#include "core/CursorState.h"
#include "draw/DrawFixture.h"
#include "ui/Focusable.h"

#include "fw/Events.h"

namespace ks::test {

inline void resetUiState()
{
    pendingActions().clear();
    cursorType = -1;
    tooltipRequest = TooltipRequest();
    focusedId = -1;
}

class UiFixture : public DrawFixture {
protected:
    void SetUp() override
    {
        DrawFixture::SetUp();
        resetUiState();
    }
    void TearDown() override
    {
        resetUiState();
        DrawFixture::TearDown();
    }
};

inline fw::MouseEvent mouseMoveAt(int x, int y)
{
    return fw::MouseEvent(ivec2(x, y), fw::MouseEvent::None, 0);
}

inline fw::MouseEvent leftPressAt(int x, int y)
{
    return fw::MouseEvent(ivec2(x, y), fw::MouseEvent::Left, fw::mods::LeftDown);
}

inline fw::MouseEvent rightPressAt(int x, int y)
{
    return fw::MouseEvent(ivec2(x, y), fw::MouseEvent::Right, fw::mods::RightDown);
}

inline fw::MouseEvent releaseAt(int x, int y)
{
    return fw::MouseEvent(ivec2(x, y), fw::MouseEvent::Left, 0);
}

} // namespace ks::test
