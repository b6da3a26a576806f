/*
 * Exercises a status bar built by the shared fixture: its counts, bound texts, time fields, layout
 * and media toggles. A typical test changes a global or the track list, runs bar->update() as one
 * frame, then reads the bar's strings and rectangles. Input comes in the other way, as keys or
 * mouse events handed to the bar. Some values settle a frame late, so the number of update() calls
 * between a change and its check matters.
 */
#include "StatusBarFixture.h"

#include "comm/DeviceList.h"
#include "core/Callbacks.h"
#include "gui/DeviceIndicator.h"
#include "gui/StatusBarIndicator.h"
#include "ui/Dropdown.h"
#include "ui/SimpleText.h"
#include "ui/TextArrayTime.h"
#include "elements/ElementType.h"
#include "media/AudioFixtures.h"
#include "media/MediaPlayback.h"

#include <memory>
#include <string>

namespace ks {
namespace {

class StatusBarTest : public test::StatusBarFixture {
protected:
    // Types over a time field's text and presses Return, all through the bar's key input.
    void typeInto(TextArrayTime& field, const std::string& text)
    {
        // Focus comes first because the keys go to the bar, not straight to the field.
        field.focus();
        for (char c : text)
            key(c, 0, static_cast<char32_t>(c));
        // Return must also drop the focus. A failed ASSERT leaves only this helper; the calling
        // test runs on.
        key(fw::key::Return);
        ASSERT_FALSE(field.focused);
    }

    std::shared_ptr<SimpleText> textBoundTo(const std::string& source)
    {
        // Compares addresses, not contents, so two empty strings are still told apart. The first
        // match wins, and null means no text is bound to the string.
        for (const auto& c : bar->components)
            if (auto t = std::dynamic_pointer_cast<SimpleText>(c); t && t->source == &source)
                return t;
        return nullptr;
    }
};

TEST_F(StatusBarTest, countsFollowTheCurrentView)
{
    trackList->modifyGroups([&](std::vector<TrackGroupRef>& groups) {
        groups = {makeGroup("A", 5), makeGroup("B", 7), makeGroup("C", 5)};
    });
    makeBar();
    EXPECT_EQ(bar->countsString, "Tracks: 3  Elements: 17");

    auto view = std::make_shared<TrackFilter>("Stage");
    // Leaves out C, so the totals fall from 5 + 7 + 5 = 17 elements to 5 + 7 = 12.
    view->groups = {named["A"], named["B"]};
    bar->setActiveFilter(trackList->addFilter(view));
    bar->update();
    EXPECT_EQ(bar->countsString, "Tracks: 2  Elements: 12");
    EXPECT_EQ(bar->countsText->displayText, bar->countsString);
}

TEST_F(StatusBarTest, oscAndProportionalTextsFollowTheirValues)
{
    makeBar();
    const auto osc = textBoundTo(bar->oscString);
    ASSERT_TRUE(osc);
    EXPECT_EQ(osc->color, ColorA(0, 1, 0, 1));
    struct Case {
        bool osc;
        int view;
        const char* oscText;
        const char* proportional;
    };
    // The rows run in order on one bar, so the last one also proves that both texts are cleared
    // again after having been set.
    const Case cases[] = {
        {false, 0, "", ""},
        {true, 2, "OSC ON", "Proportional: All"},
        {true, 3, "OSC ON", "Proportional: Group"},
        {false, 1, "", ""},
    };
    for (const Case& c : cases) {
        oscStatus = c.osc;
        globTrackView = c.view;
        bar->update();
        EXPECT_EQ(bar->oscString, c.oscText);
        EXPECT_EQ(bar->proportionalString, c.proportional);
        EXPECT_EQ(osc->displayText, c.oscText) << "shown in the same frame";
    }
}

TEST_F(StatusBarTest, theEndWinsOverTheStartOfThePlayRange)
{
    makeBar();
    showStartTime = 20000;
    showEndTime = 60000;
    bar->update();
    EXPECT_EQ(bar->startField->getText(), "00:20.000");

    // Return writes 10000 ms to showEndTime at once. The start, still 20000, is only pulled back
    // by the next update(), and the field's text is read after one more.
    typeInto(*bar->endField, "0:10");
    EXPECT_EQ(showEndTime, 10000);
    bar->update();
    EXPECT_EQ(showStartTime, 10000) << "the start is pulled back to the end";
    bar->update();
    EXPECT_EQ(bar->startField->getText(), "00:10.000");

    showEndTime = 20000;
    bar->update();
    // The range is now 10000 to 20000. The typed 30000 stands until update() limits it to the end.
    typeInto(*bar->startField, "0:30");
    EXPECT_EQ(showStartTime, 30000);
    bar->update();
    EXPECT_EQ(showStartTime, 20000) << "a start after the end snaps back";
    bar->update();
    EXPECT_EQ(bar->startField->getText(), "00:20.000");
}

TEST_F(StatusBarTest, theRightHandAreaSitsAtTheRightEdgeOrFollowsTheModeArea)
{
    DeviceList::Options options;
    options.startPolling = false;
    auto devices = std::make_shared<DeviceList>(std::move(options));
    makeBar(1280.0f, {statusBarIndicator(devices), nullptr, {}});
    ASSERT_GT(bar->lastDropdownWidth, 0.0f) << "the first frame measured the drop-down";
    EXPECT_EQ(bar->toggleArea, Rectf(250, 776, 294, 800));
    EXPECT_FLOAT_EQ(bar->viewArea.getWidth(), bar->viewDropdown->rect.getWidth() + 10.0f);
    EXPECT_FLOAT_EQ(bar->modeArea.x1, bar->viewArea.x2);
    // The area is 645 wide and ends at the bar's right edge: 1280 - 645 = 635. The items inside
    // keep fixed distances from that edge, such as 12 for the end field and 110 for the start
    // field.
    EXPECT_FLOAT_EQ(bar->infoArea.x1, 635.0f);
    EXPECT_FLOAT_EQ(bar->infoArea.x2, 1280.0f);
    EXPECT_FLOAT_EQ(bar->endField->boxRect().x2, 1268.0f);
    EXPECT_FLOAT_EQ(bar->startField->boxRect().x2, 1170.0f);
    EXPECT_FLOAT_EQ(bar->countsText->textPosition.x + bar->countsText->textSize.x, 1050.0f);
    ASSERT_TRUE(std::dynamic_pointer_cast<DeviceIndicator>(bar->deviceIndicator));
    EXPECT_FLOAT_EQ(bar->deviceIndicator->rect.x2, 870.0f);

    bar.reset();
    // Right-aligned, the area would start at 800 - 645 = 155. It starts where the mode area ends
    // instead and keeps its full width.
    makeBar(800.0f);
    EXPECT_FLOAT_EQ(bar->infoArea.x1, bar->modeArea.x2);
    EXPECT_FLOAT_EQ(bar->infoArea.getWidth(), 645.0f);
    EXPECT_FLOAT_EQ(bar->endField->boxRect().x2, bar->modeArea.x2 + 645.0f - 12.0f);

    // A longer label widens the drop-down; the next frame moves everything right of it.
    const float modeBefore = bar->modeArea.x1;
    auto view = trackList->addFilter(std::make_shared<TrackFilter>("A rather long view name"));
    bar->setActiveFilter(view);
    // The drop-down already has its new width, while lastDropdownWidth still holds the one the
    // last layout used. The difference is how far the next frame must shift the areas.
    const float grown = bar->viewDropdown->rect.getWidth() - bar->lastDropdownWidth;
    ASSERT_GT(grown, 0.0f);
    bar->update();
    EXPECT_FLOAT_EQ(bar->modeArea.x1, modeBefore + grown);
    EXPECT_FLOAT_EQ(bar->infoArea.x1, bar->modeArea.x2);
}

TEST_F(StatusBarTest, theProgressCaptionIsTakenAndNotShown)
{
    makeBar();
    setStatusProgressCaption("Composing... 40%");
    bar->update();
    EXPECT_EQ(takeStatusProgressCaption(), "");
    EXPECT_TRUE(statusTexts().empty());
}

TEST_F(StatusBarTest, anInactiveBarNeitherLaysOutNorRefreshes)
{
    makeBar();
    bar->deactivate();
    oscStatus = true;
    barRect.x2 = 900.0f;
    bar->resize();
    bar->update();
    EXPECT_EQ(bar->oscString, "");
    // Still 1280 - 645 from the first layout, so the new right edge of 900 was not used.
    EXPECT_FLOAT_EQ(bar->infoArea.x1, 635.0f);
}

} // namespace
} // namespace ks

namespace ks {
namespace {

TEST_F(StatusBarTest, theTrackTogglesShowAndHideTheMediaTracks)
{
    // Set before MediaPlayback is created, so that SDL uses its dummy driver and needs no sound
    // hardware.
    test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    test::useDevices({{"Speakers", "spk", 48000}}, "spk");
    auto media = std::make_shared<MediaPlayback>();
    std::vector<int> panels;
    onShowOptions.add([&panels](ElementType kind) { panels.push_back(static_cast<int>(kind)); });
    makeBar(1280.0f, {nullptr, media, {}});
    bar->update();
    EXPECT_TRUE(bar->audioOn);
    EXPECT_FALSE(bar->videoOn);

    const auto click = [this](int x) {
        auto press = test::leftPressAt(x, 788);
        bar->mouseDown(press);
        auto release = test::releaseAt(x, 788);
        bar->mouseUp(release);
        bar->update();
    };
    // The toggle area spans x 250 to 294 with its middle at 272, so 260 hits the audio half and
    // 282 the video half.
    click(260);
    EXPECT_EQ(media->getAudioPlayer().targetScale, 0.0f);
    EXPECT_FALSE(bar->audioOn);
    click(282);
    EXPECT_EQ(media->getVideoPlayer().targetScale, 1.0f);
    EXPECT_TRUE(bar->videoOn);
    // Two clicks give a single report, so a toggle does not ask for a panel every time it is
    // clicked.
    EXPECT_EQ(panels, (std::vector<int>{1003}));
}

} // namespace
} // namespace ks
