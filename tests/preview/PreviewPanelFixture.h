#pragma once
// The preview panel over a real show on the headless context: the preview settings, the
// selection timer, the pending actions and the cursor at their defaults before and after each
// test; a frame is the panel's update followed by its drawing into a target of the window's size.
#include "MonitorFixture.h"

#include "core/CursorState.h"
#include "elements/ImgElement.h"
#include "preview/Preview.h"
#include "timeline/edit/SelectionTimer.h"

#include "ui/UiFixture.h"

namespace ks::test {

class PreviewPanelFixture : public MonitorFixture {
protected:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        if (HasFatalFailure())
            return;
        resetState();
    }

    void TearDown() override
    {
        preview.reset();
        resetState();
        MonitorFixture::TearDown();
    }

    void resetState()
    {
        *settings = PreviewSettings();
        *SelectionTimer::get() = SelectionTimer();
        resetUiState();
        currentTime = 0;
        isPlaying = false;
    }

    void makePreview()
    {
        preview = std::make_shared<Preview>(content, window, list, nullptr, settings);
        preview->activate();
    }

    void frame()
    {
        preview->update();
        render(ivec2(static_cast<int>(window.x2), static_cast<int>(window.y2)), [this] { preview->draw(); });
    }

    // A picture element with a warp modifier over [start, end).
    static std::shared_ptr<ImgElement> warpedPicture(int start, int end, float rpm)
    {
        auto e = std::make_shared<ImgElement>();
        e->setTimes(start, end);
        e->curvature.warp = true;
        e->curvature.rpm = rpm;
        e->curvature.radialLength = 4.0;
        e->setModifiers();
        return e;
    }

    // One selected group of prop model `type` holding `element`, which is selected and main.
    TrackGroupRef showOnly(int type, const AbstractElementRef& element)
    {
        auto group = addGroup("G", type, {element});
        list->selectGroupAt(0);
        element->selected = element->mainSelected = true;
        pendingActions().clear();
        return group;
    }

    Rectf content;
    Rectf window{0, 0, 600, 400};
    std::shared_ptr<Preview> preview;
};

} // namespace ks::test
