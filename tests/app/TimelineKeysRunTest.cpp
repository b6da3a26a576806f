// Keys over the timeline of the running application: the zoom keys only zoom.
#include "app/KsChoreon.h"
#include "core/ViewState.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "props/DeviceConfig.h"
#include "support/AppFixture.h"
#include "support/SyntheticInput.h"
#include "support/TrackFixtures.h"

#include <gtest/gtest.h>

namespace ks::test {
namespace {

constexpr int32_t zavioPoi = 80;
constexpr int32_t zavioHoop = 4;

class TimelineKeysRunTest : public AppFixture {
protected:
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame();
    }

    TrackList& show() { return *app->getTrackList(); }

    // The window point of a time in a track row.
    vec2 at(const TrackRef& track, int ms)
    {
        return vec2(track->getOffsetX() + utils::timeToPixels(ms), track->getRect().getCenter().y);
    }
};

TEST_F(TimelineKeysRunTest, altUpAndAltDownZoomAndLeaveTheSelectionAndThePreviewAlone)
{
    start();
    runToRunning();
    for (int32_t preset : {zavioPoi, zavioHoop, zavioPoi})
        show().addNewGroup(DeviceConfig::getPreset(preset), true);
    frame();
    ASSERT_EQ(show().getGroupCount(true), 3u);
    for (const auto& track : show().getTracks()) {
        track->addElement(solid(0, 5000), false);
        track->deselectAll();
    }
    frames(2);
    const auto tracks = show().getTracks();
    ASSERT_GE(tracks.size(), 3u);
    // An element in a middle track, so that either arrow could move to another prop.
    const TrackRef picked = tracks.at(tracks.size() / 2);
    click(at(picked, 2500));
    const auto main = show().getMainElement();
    ASSERT_TRUE(main);
    const int track = show().getSelectedTrackIndex();
    const auto group = show().getSelectedGroup();
    ASSERT_TRUE(group);
    const size_t selected = show().getSelectedElements().size();

    struct Case {
        SDL_Keycode key;
        float factor;
    };
    for (const Case c : {Case{SDLK_UP, 1.8f}, Case{SDLK_DOWN, 0.6f}, Case{SDLK_UP, 1.8f}, Case{SDLK_DOWN, 0.6f}}) {
        SCOPED_TRACE(c.key == SDLK_UP ? "Alt+Up" : "Alt+Down");
        const float zoom = timelineZoom;
        press(c.key, KMOD_LALT);
        frames(2);
        EXPECT_FLOAT_EQ(timelineZoom, zoom * c.factor);
        EXPECT_EQ(show().getMainElement().get(), main.get());
        EXPECT_EQ(show().getSelectedElements().size(), selected);
        EXPECT_EQ(show().getSelectedTrackIndex(), track);
        EXPECT_EQ(show().getSelectedGroup().get(), group.get()) << "the preview shows the selected prop";
    }

    // The plain arrow still moves the selection to the next track.
    press(SDLK_DOWN);
    frames(2);
    EXPECT_EQ(show().getSelectedTrackIndex(), track + 1);
}

} // namespace
} // namespace ks::test
