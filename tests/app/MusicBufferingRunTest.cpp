// A long music file (five minutes) dropped into the running application: the music track's
// header tells how far the buffering has come, Space while it buffers says on the status line why
// the play waits, and the play starts once the music is ready, unless the music went meanwhile.
#include "core/ViewState.h"
#include "gui/Gui.h"
#include "media/AudioFixtures.h"
#include "media/MediaPlayback.h"
#include "media/Waveform.h"
#include "support/AppFixture.h"
#include "support/ReadFile.h"
#include "support/SyntheticInput.h"
#include "ui/ConfirmDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

namespace ks::test {
namespace {

class MusicBufferingRun : public AppFixture {
protected:
    // Frames a sixtieth of a second apart until `done` holds.
    bool playFramesUntil(const std::function<bool()>& done)
    {
        return framesUntil([&] {
            clock.advance(1.0 / 60.0);
            return done();
        });
    }

    std::string statusLine() const { return app->getGui().statusMessageBar.visibleText(); }

    // Running with one speaker, keys going to the timeline under the pointer.
    Waveform& runningWithSpeakers()
    {
        useDevices({{"Speakers", "spk", 48000}}, "spk");
        start();
        runToRunning();
        sendMouseMove(600, 600);
        frame();
        return app->getMediaPlayback()->getAudioPlayer();
    }

    // Space while the long music dropped on the window is held at 30% of its decoding: the status
    // line says the play waits.
    void spaceWhileTheMusicBuffers()
    {
        sendKeyDown(SDLK_SPACE);
        input();
        sendKeyUp(SDLK_SPACE);
        input();
        ASSERT_TRUE(playFramesUntil([&] { return statusLine() == "Play waits for the music: 30% buffered"; }))
            << statusLine();
    }
};

TEST_F(MusicBufferingRun, theHeaderShowsTheBufferingsProgressAndPlayWaitsForTheMusicSayingWhy)
{
    ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    Waveform& music = runningWithSpeakers();

    HoldDecodingAt hold(30);
    sendFileDrop({std::filesystem::path(KS_TEST_MEDIA_DIR) / "long.flac"});
    input();
    ASSERT_TRUE(framesUntil([&] { return music.getBufferingPercent() == 30; }));
    // The header's text is made in the frame.
    frame();
    std::string header = music.getStatusText();
    while (!header.empty() && header.back() == '.')
        header.pop_back();
    EXPECT_EQ(header, "Buffering 48000Hz 30%");

    const int before = currentTime;
    ASSERT_NO_FATAL_FAILURE(spaceWhileTheMusicBuffers());
    clock.advance(3.0);
    frame();
    EXPECT_FALSE(isPlaying);
    EXPECT_EQ(currentTime, before) << "the clock ran without the music";

    hold.set(-1);
    ASSERT_TRUE(playFramesUntil([&] { return isPlaying; }));
    ASSERT_TRUE(music.getPlayerNode());
    EXPECT_TRUE(music.getPlayerNode()->isEnabled());
    EXPECT_GE(showEndTime, 300000);
    EXPECT_NE(statusLine(), "Play waits for the music: 30% buffered") << "the reason stays after the play began";
    clock.advance(1.0);
    frame();
    EXPECT_TRUE(isPlaying);
    EXPECT_GT(currentTime, before);
}

// Space while the music buffers, then the music goes (Escape while it buffers, or Ctrl+N for a new
// show): the wait ends without a play, also once the decoding could go on.
TEST_F(MusicBufferingRun, aPlayWaitingForMusicThatGoesEndsWithoutPlaying)
{
    ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    Waveform& music = runningWithSpeakers();
    for (const bool newShow : {false, true}) {
        SCOPED_TRACE(newShow ? "a new show" : "Escape");
        HoldDecodingAt hold(30);
        sendFileDrop({std::filesystem::path(KS_TEST_MEDIA_DIR) / "long.flac"});
        input();
        ASSERT_TRUE(framesUntil([&] { return music.getBufferingPercent() == 30; }));
        // A show a minute long: a play that began would still run at the end.
        showEndTime = 60000;
        ASSERT_NO_FATAL_FAILURE(spaceWhileTheMusicBuffers());
        if (newShow) {
            press(SDLK_n, KMOD_LCTRL);
            // The question whether to give up the unsaved show, answered Create.
            const auto asking = [] {
                return std::any_of(Dialog::openDialogs().begin(), Dialog::openDialogs().end(),
                                   [](const auto& d) { return std::dynamic_pointer_cast<ConfirmDialog>(d) && d->open; });
            };
            ASSERT_TRUE(framesUntil([&] { return asking() || !music.isMusicLoaded(); }));
            if (asking()) {
                frame();
                press(SDLK_RETURN);
            }
        } else {
            press(SDLK_ESCAPE);
        }
        ASSERT_TRUE(playFramesUntil([&] { return !music.isMusicLoaded(); }));
        hold.set(-1);
        for (int i = 0; i < 10; ++i) {
            clock.advance(1.0 / 60.0);
            frame();
        }
        EXPECT_FALSE(isPlaying);
        EXPECT_NE(statusLine(), "Play waits for the music: 30% buffered");
        EXPECT_EQ(readFileBytes(logFile).find("play starts"), std::string::npos);
    }
}

} // namespace
} // namespace ks::test
