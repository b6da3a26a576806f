// The music and video panels in the options window over a real media hub on the dummy audio
// driver, with its outputs plugged and unplugged through the driver's test list.
#include "PanelFixture.h"

#include "media/MediaPlayback.h"
#include "media/Waveform.h"
#include "panels/MediaOptions.h"
#include "panels/OptionsWindow.h"
#include "ui/ImgButton.h"
#include "ui/MenuItem.h"
#include "ui/TextArrayTime.h"

#include "media/AudioFixtures.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

// Each test drives the real window and hub by hand through frame(), so nothing moves between two
// calls unless the test asks for it.
class MediaOptionsTest : public test::PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so the check is
        // needed before list and preview are handed on.
        if (HasFatalFailure())
            return;
        // The outputs are set before the hub is built, so the first list it can see is this single
        // entry.
        test::useDevices({{"Speakers", "spk", 48000}}, "spk");
        hub = std::make_shared<MediaPlayback>();
        window = std::make_unique<OptionsWindow>(pane, list, preview, hub);
        // Counts the stored history steps, so a test can tell one step from a step stored on every
        // frame.
        onStoreHistoryStep.add([this] { ++steps; });
    }

    void TearDown() override
    {
        // The window was given the hub, so it goes first, and both are gone before the base
        // fixture puts back the default elements.
        window.reset();
        hub.reset();
        PanelFixture::TearDown();
    }

    // Switches the window to the kind and returns its panel. The result is null when the panel
    // registered there is of another type, and at() throws for a kind without a panel.
    std::shared_ptr<MediaOptions> show(int kind)
    {
        window->getOptions(kind);
        return std::dynamic_pointer_cast<MediaOptions>(window->mOptions.at(kind));
    }

    // The hub goes first, so that the panel's update reads the hub's state of the same frame.
    void frame()
    {
        hub->update();
        window->update();
    }

    // Gives the row texts in menu order; items that are not a MenuItem are left out.
    static std::vector<std::string> optionLabels(Dropdown& list)
    {
        std::vector<std::string> labels;
        for (const auto& item : list.getMenu()->items)
            if (auto row = std::dynamic_pointer_cast<MenuItem>(item))
                labels.push_back(row->label.text);
        return labels;
    }

    // Activates the first row with this text. A missing label is recorded as a non-fatal failure,
    // so the calling test runs on.
    static void choose(Dropdown& list, const std::string& label)
    {
        for (const auto& item : list.getMenu()->items)
            if (auto row = std::dynamic_pointer_cast<MenuItem>(item); row && row->label.text == label) {
                row->activate();
                return;
            }
        ADD_FAILURE() << "no option " << label;
    }

    // Members are built before SetUp runs, so the variable is in place when the hub is made. Being
    // declared ahead of hub, it is also destroyed after it.
    test::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    Rectf pane{0, 0, 250, 450};
    std::shared_ptr<MediaPlayback> hub;
    std::unique_ptr<OptionsWindow> window;
    int steps = 0;
};

TEST_F(MediaOptionsTest, bothPanelsAreEnteredWithTheirHeightsAndEmptyFileLines)
{
    auto audio = show(1002);
    frame();
    ASSERT_TRUE(audio);
    EXPECT_EQ(window->activeContent, audio);
    EXPECT_FLOAT_EQ(audio->size.y, 295.0f);
    EXPECT_EQ(audio->fileText, "No audio file");
    EXPECT_TRUE(hub->getAudioPlayer().optionsActive);
    EXPECT_TRUE(audio->outputList);

    auto video = show(1003);
    frame();
    ASSERT_TRUE(video);
    EXPECT_FLOAT_EQ(video->size.y, 232.5f);
    EXPECT_EQ(video->fileText, "No video file");
    EXPECT_FALSE(video->outputList);
    EXPECT_TRUE(hub->getVideoPlayer().optionsActive);
    EXPECT_FALSE(hub->getAudioPlayer().optionsActive);

    // The offset field's words are never cut by the lock beside it.
    for (const auto& panel : {audio, video})
        expectUnitTextFits(*panel->offsetField, *panel->lockToggle, panel->contentRect.x2, "Time offset");
}

TEST_F(MediaOptionsTest, theSizeListSetsTheTargetAndNamesTheScaleOnlyOnceItArrives)
{
    auto audio = show(1002);
    frame();
    Waveform& player = hub->getAudioPlayer();
    EXPECT_EQ(optionLabels(*audio->sizeList), (std::vector<std::string>{"Hidden", "Small", "Medium", "Large"}));
    // The map is keyed by scale, so the scale of 1 that the player starts with gives "Medium" on
    // the button.
    EXPECT_EQ(audio->sizeList->labels, (std::map<float, std::string>{{0.0f, "Hidden"}, {0.5f, "Small"},
                                                                      {1.0f, "Medium"}, {2.0f, "Large"}}));
    EXPECT_EQ(audio->sizeList->button->label.text, "Medium");

    choose(*audio->sizeList, "Hidden");
    EXPECT_EQ(player.targetScale, 0.0f);
    EXPECT_EQ(player.scale, 1.0f);
    frame();
    // After one frame the scale must still be on its way, otherwise the label check below would
    // not show that the old name is kept meanwhile.
    ASSERT_GT(player.scale, 0.0f);
    EXPECT_EQ(audio->sizeList->button->label.text, "Medium");
    // The bound of 40 frames makes a scale that never arrives fail the assertion below and not
    // hang the test.
    for (int i = 0; i < 40 && player.scale != 0.0f; ++i)
        frame();
    ASSERT_EQ(player.scale, 0.0f);
    // One more frame gives the panel an update that begins with the scale already at 0.
    frame();
    EXPECT_EQ(audio->sizeList->button->label.text, "Hidden");
}

TEST_F(MediaOptionsTest, resettingTheOffsetLocksItStoresOneStepAndHidesTheButton)
{
    auto audio = show(1002);
    Waveform& player = hub->getAudioPlayer();
    player.offset = 3000;
    frame();
    player.offsetLocked = false;
    frame();
    ASSERT_FALSE(audio->resetButton->hidden);
    // Measured from the content's corner, so the expected place does not depend on where the
    // window put its content.
    EXPECT_EQ(audio->resetButton->rect.getUpperLeft() - window->contentRect.getUpperLeft(), vec2(180.0f, 107.5f));

    auto press = test::leftPressAt(static_cast<int>(audio->resetButton->rect.getCenter().x),
                                   static_cast<int>(audio->resetButton->rect.getCenter().y));
    // The press alone does the reset; no release follows.
    window->mouseDown(press);
    EXPECT_EQ(player.offset, 0);
    EXPECT_TRUE(player.offsetLocked);
    EXPECT_EQ(steps, 1);
    frame();
    EXPECT_TRUE(audio->resetButton->hidden);
    // A further frame sees the changed offset and must not store a second step for it.
    EXPECT_EQ(steps, 1);
}

TEST_F(MediaOptionsTest, aPluggedOutputRebuildsThePanelOnceAndLongNamesStayNamed)
{
    auto audio = show(1002);
    frame();
    frame();
    // The count is taken after two frames, so that only rebuilds caused by the new output are
    // measured.
    const int builds = audio->builds;
    EXPECT_EQ(optionLabels(*audio->outputList), (std::vector<std::string>{"Use system setup", "Speakers"}));

    const std::string longName = "USB Audio Interface 2 Out Front";
    test::useDevices({{"Speakers", "spk", 48000}, {longName, "usb", 44100}}, "spk");
    frame();
    frame();
    // Several frames with the same new list show that the rebuild happens once and not on every
    // frame.
    frame();
    EXPECT_EQ(audio->builds, builds + 1);
    // The name has 31 characters; its first 22 are "USB Audio Interface 2 " with the space at the
    // end, so the row reads "USB Audio Interface 2 ...".
    const std::string shortened = longName.substr(0, 22) + "...";
    EXPECT_EQ(optionLabels(*audio->outputList),
              (std::vector<std::string>{"Use system setup", "Speakers", shortened}));

    choose(*audio->outputList, shortened);
    frame();
    // The selection is compared by key, since the row shows only a shortened name.
    EXPECT_EQ(audio->selectedOutput.getKey(), "usb");
    EXPECT_EQ(hub->getSelectedOutput().getKey(), "usb");
    EXPECT_EQ(audio->outputList->button->label.text, shortened);
}

} // namespace
} // namespace ks
