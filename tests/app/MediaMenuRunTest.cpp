// The Media menu's music rows in the running application, chosen with the mouse: a music file
// that cannot be loaded leaves the music row and the music panel as they were.
#include "app/KsChoreon.h"
#include "media/MediaPlayback.h"
#include "support/AppFixture.h"
#include "support/OpenMenus.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"
#include "support/WavFiles.h"
#include "ui/Menu.h"
#include "ui/ToolbarMenu.h"

#include "fw/Audio.h"
#include "fw/Dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class MediaMenuRunTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        fw::audio::testing::setOutputDevices({{"Speakers", "spk", 48000}}, "spk");
        fw::dialogs::setRunner([this](const std::vector<std::string>&) {
            return fw::dialogs::RunResult{answer.empty() ? 1 : 0, answer.string() + "\n"};
        });
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        fw::audio::testing::clearOutputDevices();
    }

    // Opens the Media menu with the keyboard and clicks its row `label`.
    void choose(const std::string& label) { chooseMenuRow(SDLK_m, "Media", label); }

    bool framesUntil(const std::function<bool()>& done)
    {
        return waitFor([&] {
            app->stepFrame();
            return done();
        });
    }

    fs::path answer;
};

TEST_F(MediaMenuRunTest, aMusicFileThatCannotBeLoadedLeavesTheMusicAsItWas)
{
    const fs::path good = writeWav(data.root() / "song.wav", 8000, 2);
    const fs::path broken = writeUndecodableWav(data.root() / "broken.wav");
    std::ofstream(data.root() / "notes.mp3") << "no music in here";
    start();
    runToRunning();
    Waveform& music = app->getMediaPlayback()->getAudioPlayer();
    const auto shown = [&] { return app->getGui().statusMessageBar.visibleText(); };

    for (const fs::path& bad : {data.root() / "notes.mp3", broken}) {
        SCOPED_TRACE(bad.filename().string());
        // Without music: the row keeps offering to load one.
        answer = bad;
        choose("Load Audio...");
        ASSERT_TRUE(framesUntil([&] { return shown() == "Audio file cannot be loaded."; }));
        ASSERT_TRUE(framesUntil([&] { return music.getStoredBuffers().getState() == StoredBufferList::Empty; }));
        EXPECT_FALSE(music.isMusicLoaded());
        EXPECT_EQ(music.getFileName(), "");

        // With music: the music loaded before stays, or comes back.
        answer = good;
        choose("Load Audio...");
        ASSERT_TRUE(framesUntil([&] { return music.getPlayerNode() != nullptr; }));
        answer = bad;
        choose("Load Audio...");
        ASSERT_TRUE(framesUntil([&] { return shown() == "Audio file cannot be loaded."; }));
        ASSERT_TRUE(framesUntil([&] { return music.getPlayerNode() != nullptr; }));
        EXPECT_EQ(music.getFileName(), "song.wav");

        choose("Remove Audio");
        frame();
        ASSERT_FALSE(music.isMusicLoaded());
        // The status line is free again for the next round.
        ASSERT_TRUE(framesUntil([&] { return shown().empty(); }));
    }
}

} // namespace
} // namespace ks::test
