// The music and video rows of the timeline window over a real media hub on the dummy audio
// driver, drawn into a headless GL target and driven by synthetic events.
#include "core/Callbacks.h"
#include "core/ViewState.h"
#include "elements/ElementType.h"
#include "media/MediaPlayback.h"
#include "model/TrackList.h"
#include "timeline/MediaTrackContent.h"
#include "timeline/TimelineWindow.h"
#include "timeline/history/History.h"
#include "ui/UiFixture.h"

#include "media/AudioFixtures.h"
#include "media/MediaFixtures.h"

#include "fw/Events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ks::test {
namespace {

class MediaTrackContentTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so it has to be asked for
        // here before anything is built on the fixture.
        if (HasFatalFailure())
            return;
        useDevices({{"Speakers", "spk", 48000}}, "spk");
        setTarget(ivec2(1000, 500));
        timelineZoom = 0.1f;
        currentTime = 0;
        isPlaying = false;
        snapToCursor = true;
        MediaPlayback::Options options;
        // An empty path is the answer of a cancelled dialog, so the hub's own file choice opens
        // nothing on the machine running the tests.
        options.openFile = [](const std::filesystem::path&, const std::vector<std::string>&) {
            return std::filesystem::path();
        };
        hub = std::make_shared<MediaPlayback>(options);
        trackList = std::make_shared<TrackList>();
        window = std::make_unique<TimelineWindow>(parent, trackList, hub, std::make_shared<History>());
        // The rows are found by position. If the order of the contents changed, the cast would
        // give null and the assertion below would stop the test before a row is used.
        audio = std::dynamic_pointer_cast<AudioTrackContent>(window->contents.get(2));
        video = std::dynamic_pointer_cast<VideoTrackContent>(window->contents.get(3));
        ASSERT_TRUE(audio && video);
        audio->openFile = [this](const std::filesystem::path& start, const std::vector<std::string>& extensions) {
            dialogs.push_back({start, extensions});
            return chosen;
        };
        onShowOptions.add([this](ElementType kind) { kinds.push_back(static_cast<int>(kind)); });
        onSetTime.add([this](int ms) { jumps.push_back(ms); });
        onStoreHistoryStep.add([this] { ++steps; });
    }

    void TearDown() override
    {
        // The window was built on the hub and the base fixture, so it goes first and both still
        // exist while it is destroyed.
        window.reset();
        hub.reset();
        UiFixture::TearDown();
    }

    // The hub runs first, so the window lays out its rows from what the players hold after this
    // frame's requests were served.
    void frame()
    {
        hub->update();
        window->update();
    }

    Waveform& music() { return hub->getAudioPlayer(); }
    // A point in the music row, `ms` along the timeline.
    vec2 inRow(int ms) const
    {
        // contentRect moves with the scrolling, so the point stays on the same time. At zoom 0.1,
        // 3000 ms lies 300 px right of the content's start. The 40 px down need a row at about
        // full scale, which is 50 px high; at half scale they would miss it.
        return vec2(window->contentRect.x1 + static_cast<float>(ms) * timelineZoom, window->audioRect.y1 + 40.0f);
    }
    static fw::MouseEvent at(vec2 p, unsigned mods = 0)
    {
        return fw::MouseEvent(ivec2(static_cast<int>(p.x), static_cast<int>(p.y)), fw::MouseEvent::Left, mods);
    }
    void move(vec2 p)
    {
        auto e = at(p);
        window->mouseMove(e);
    }
    void press(vec2 p, unsigned mods = 0)
    {
        auto e = at(p, fw::mods::LeftDown | mods);
        window->mouseDown(e);
    }
    void drag(vec2 p)
    {
        auto e = at(p, fw::mods::LeftDown);
        window->mouseDrag(e);
    }
    void release(vec2 p)
    {
        // The button is already up when a release arrives, so LeftDown is not among the modifiers,
        // unlike in press and drag.
        auto e = at(p);
        window->mouseUp(e);
    }

    struct Asked {
        std::filesystem::path start;
        std::vector<std::string> extensions;
    };

    // Members are built before SetUp runs and destroyed in reverse order, so the dummy driver is
    // set before the hub exists and stays set until the members below are gone.
    ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    Rectf parent{0.0f, 0.0f, 1000.0f, 500.0f};
    std::shared_ptr<MediaPlayback> hub;
    std::shared_ptr<TrackList> trackList;
    std::unique_ptr<TimelineWindow> window;
    std::shared_ptr<AudioTrackContent> audio;
    std::shared_ptr<VideoTrackContent> video;
    std::vector<Asked> dialogs;
    // Empty unless a test sets it, which makes the music row's dialog count as cancelled.
    std::filesystem::path chosen;
    std::vector<int> kinds;
    std::vector<int> jumps;
    int steps = 0;
};

TEST_F(MediaTrackContentTest, theRowsFollowThePlayersScale)
{
    frame();
    EXPECT_FLOAT_EQ(window->audioRect.getHeight(), 50.0f);
    // The video starts hidden and eases to 0.
    for (int i = 0; i < 40; ++i)
        frame();
    EXPECT_LE(window->videoRect.getHeight(), 0.0f);
    EXPECT_FALSE(video->newRender());
    music().targetScale = 2.0f;
    for (int i = 0; i < 40; ++i)
        frame();
    // Exact equality needs the easing to have arrived at 2.0 within the 40 frames, not just to be
    // near it: 50 px times 2.
    EXPECT_FLOAT_EQ(window->audioRect.getHeight(), 100.0f);
}

TEST_F(MediaTrackContentTest, anUnlockedRowDragsTheMusicAndStoresOneStep)
{
    frame();
    music().offsetLocked = false;
    music().offset = 500;
    move(inRow(1000));
    press(inRow(1000));
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), 1002);
    for (int ms : {1500, 2000, 3000})
        drag(inRow(ms));
    // The offset moves by the distance from the press: 500 + (3000 - 1000) = 2500. Adding that
    // distance anew at every drag event would give 500 + 500 + 1000 + 2000 = 4000.
    EXPECT_EQ(music().offset, 2500);
    EXPECT_EQ(steps, 0);
    release(inRow(3000));
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(jumps.empty());
    EXPECT_EQ(currentTime, 0);
    // A release without a drag stores nothing more.
    release(inRow(3000));
    EXPECT_EQ(steps, 1);
}

TEST_F(MediaTrackContentTest, aLockedRowMovesThePlaybackCursorUnlessAltIsHeld)
{
    frame();
    ASSERT_TRUE(music().offsetLocked);
    move(inRow(3000));
    press(inRow(3000), fw::mods::Alt);
    release(inRow(3000));
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), 1002);
    EXPECT_EQ(currentTime, 0);
    EXPECT_TRUE(jumps.empty());
    EXPECT_TRUE(snapToCursor);

    press(inRow(3000));
    drag(inRow(4000));
    // Read between drag and release, because snapping is expected off while the cursor itself is
    // being dragged. SetUp turned it on, so the change shows.
    EXPECT_FALSE(snapToCursor);
    release(inRow(4000));
    // The press and the drag each jump once; the release at the same place adds no third jump.
    EXPECT_EQ(jumps, (std::vector<int>{3000, 4000}));
    EXPECT_EQ(currentTime, 4000);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(music().offset, 0);
}

TEST_F(MediaTrackContentTest, atHalfScaleTheToggleIconOpensTheDialogAndACancelRequestsNothing)
{
    // Setting the scale together with its target skips the easing, so the first frame already
    // gives 50 * 0.5 = 25 px.
    music().scale = music().targetScale = 0.5f;
    frame();
    const Rectf row = window->audioRect;
    ASSERT_FLOAT_EQ(row.getHeight(), 25.0f);
    const Rectf button = audio->getLoadButtonRect();
    EXPECT_EQ(button, Rectf(row.x1 + 5.0f, row.y1 + 5.0f, row.x1 + 20.5f, row.y1 + 20.0f));
    EXPECT_TRUE(audio->showsButton());
    EXPECT_TRUE(audio->showsToggleIcon());

    // Values unlike the defaults, so that a load started by the cancelled dialog could be noticed
    // by their being reset.
    music().offset = 3000;
    music().mute = true;
    press(button.getCenter());
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].start, musicDir);
    EXPECT_FALSE(dialogs[0].extensions.empty());
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), 1002);
    // A request would be served by the hub's update, so frames must pass before its absence means
    // anything.
    frame();
    frame();
    EXPECT_EQ(music().offset, 3000);
    EXPECT_TRUE(music().mute);
    EXPECT_FALSE(music().isMusicLoaded());

    // Below half scale no icon, but the press still opens the dialog.
    music().scale = music().targetScale = 0.4f;
    frame();
    EXPECT_FALSE(audio->showsButton());
    press(audio->getLoadButtonRect().getCenter());
    EXPECT_EQ(dialogs.size(), 2u);
}

TEST_F(MediaTrackContentTest, whileLoadingTheStatusTextReplacesTheButton)
{
    frame();
    EXPECT_TRUE(audio->showsButton());
    EXPECT_FALSE(audio->showsToggleIcon());
    chosen = media("long.flac");
    press(audio->getLoadButtonRect().getCenter());
    ASSERT_EQ(dialogs.size(), 1u);
    frame();
    EXPECT_TRUE(music().isMusicLoaded()) << music().getStatusText();
    // The button check below has meaning only while the load is still at work, hence a long file
    // and a single frame after the press.
    ASSERT_TRUE(music().isBusy());
    EXPECT_FALSE(audio->showsButton());
    EXPECT_FALSE(music().getStatusText().empty());
    EXPECT_EQ(music().getFilePath(), chosen);
}

TEST_F(MediaTrackContentTest, aMutedRowIsGreyWithAGreyWaveform)
{
    hub->requestAudioLoad(media("tone-48000.wav").string(), false, 0, false, 1.0f, 100.0f);
    ASSERT_TRUE(updateUntil(*hub, [&] { return music().hasWaveform() && !music().isBusy(); }));
    music().mute = true;
    // At zoom 0.1 the 2000 ms put the start at 200 px, between the two columns sampled below at
    // 100 and 400.
    music().offset = 2000;
    frame();
    ASSERT_TRUE(music().isSilent());
    EXPECT_EQ(audio->getWaveformColour(), Color(0.48f, 0.48f, 0.48f));
    music().optionsActive = true;
    EXPECT_EQ(audio->getWaveformColour(), Color(0.609f, 0.609f, 0.609f));
    // Back to the darker grey before drawing. 0.48 is about 122 of 255 and the row behind is 32,
    // so the limit of 80 in the count below separates the two.
    music().optionsActive = false;

    window->draw();
    const Surface pixels = render();
    const Rectf row = window->audioRect;
    // Before the music starts at 200 px only the row shows; after it the waveform is grey too.
    const auto background = pixels.getPixel(ivec2(static_cast<int>(row.x1) + 100, static_cast<int>(row.y1) + 2));
    EXPECT_EQ(background, ColorA8u(32, 32, 32, 255));
    int grey = 0;
    for (int y = static_cast<int>(row.y1); y < static_cast<int>(row.y2); ++y) {
        const auto p = pixels.getPixel(ivec2(static_cast<int>(row.x1) + 400, y));
        grey += p.r == p.g && p.g == p.b && p.r > 80;
    }
    EXPECT_GT(grey, 20);
}

// The waveform goes through the window's cached row like everything else: at the music's offset
// on the scrolled timeline and within the row, both as pixel columns and, zoomed in, as lines.
TEST_F(MediaTrackContentTest, theWindowShowsTheWaveformInTheMusicRow)
{
    // The video row eases shut first.
    for (int i = 0; i < 40; ++i)
        frame();
    // Draws the row once without music, so the later draws also show that the cached picture is
    // renewed when the waveform arrives.
    window->draw();
    hub->requestAudioLoad(media("tone-48000.wav").string(), false, 0, false, 1.0f, 100.0f);
    ASSERT_TRUE(updateUntil(*hub, [&] { return music().hasWaveform() && !music().isBusy(); }));
    const struct {
        float zoom;
        int scrollToMs;
        int offset;
    } cases[] = {{0.1f, 0, 1000}, {0.5f, 3000, 1000}, {4.0f, 600, 500}}; // columns, columns scrolled, lines scrolled
    for (const auto& c : cases) {
        timelineZoom = c.zoom;
        music().offset = c.offset;
        // Lets the window take up the new zoom before the scroll position is asked for in
        // milliseconds; the frames after it let the layout follow.
        frame();
        window->scrollToTime(c.scrollToMs);
        for (int i = 0; i < 3; ++i)
            frame();
        window->draw();
        const Surface pixels = render();
        const Rectf row = window->audioRect;
        // Taken from the scrolled content edge, so it can lie left of the visible row. In the
        // first case it is 1000 * 0.1 = 100 px to the right of that edge.
        const float start = window->contentRect.x1 + static_cast<float>(music().offset) * timelineZoom;
        // The waveform at alpha 0.8 is far greener than the row behind it.
        auto waveformIn = [&](float x1, float x2, int y1, int y2) {
            int n = 0;
            // Columns are clamped to the 1000 px target, but rows are not, so callers must pass y
            // values within its 500 px.
            for (int y = y1; y < y2; ++y)
                for (int x = std::max(static_cast<int>(x1), 0); x < std::min(static_cast<int>(x2), 1000); ++x)
                    n += pixels.getPixel(ivec2(x, y)).g > 100;
            return n;
        };
        const int top = static_cast<int>(row.y1);
        const int bottom = static_cast<int>(row.y2);
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " scrolled to " << c.scrollToMs);
        EXPECT_EQ(window->contentRect.x1 < row.x1, c.scrollToMs > 0);
        // The margins keep the blended edge columns out. In a row 50 px high, 2000 pixels equal 40
        // fully covered columns.
        EXPECT_GT(waveformIn(std::max(start, row.x1) + 2.0f, row.x2 - 20.0f, top, bottom), 2000);
        // When the music starts left of the row this range is empty and the count is 0 without
        // reading a pixel.
        EXPECT_EQ(waveformIn(row.x1, start - 2.0f, top, bottom), 0) << "before the music starts";
        EXPECT_EQ(waveformIn(row.x1, row.x2, bottom + 1, std::min(bottom + 40, 500)), 0) << "below the row";
    }
}

} // namespace
} // namespace ks::test
