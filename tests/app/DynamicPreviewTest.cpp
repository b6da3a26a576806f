// The preview's Dynamic mode in the running application: the selected prop spins in the animated
// monitor's square for every prop kind, with the show stopped and playing and with the preview
// paused, and a speed typed into the "RPM:" field turns it to another place.
#include "app/KsChoreon.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/ViewState.h"
#include "draw/ViewStack.h"
#include "elements/RqRainbowElement.h"
#include "gui/Gui.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "preview/AnimatedMonitor.h"
#include "preview/Preview.h"
#include "props/DeviceConfig.h"
#include "props/PreviewSettings.h"
#include "support/AppFixture.h"
#include "support/SyntheticInput.h"
#include "ui/ImgButton.h"
#include "ui/TextArrayNumeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

using ks::Rectf;

// One prop model of every kind the preview draws, by its kind number.
struct Kind {
    int visualization;
    int type;
    const char* name;
};

const Kind kinds[] = {
    {1, 136, "poi"},         {2, 4, "hoop"},  {3, 10, "buugeng"}, {4, 32, "club"},   {5, 22, "cyr wheel"},
    {6, 1085, "aerial hoop"}, {7, 33, "wand"}, {8, 16, "staff"},   {9, 93, "dragon"}, {10, 25, "fan"},
};

using Picture = std::vector<uint8_t>;

class DynamicPreviewTest : public ks::test::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        start();
        if (HasFatalFailure())
            return;
        runToRunning();
        preview = app->getGui().preview;
        ASSERT_TRUE(preview);
        ASSERT_EQ(ks::PreviewSettings::get()->previewMode, 0);
        ASSERT_TRUE(ks::PreviewSettings::get()->previewPlay);
    }

    // A group of the model whose every track holds one rainbow over the first eight seconds, so
    // that the colour on the prop depends on its turn.
    void addProp(const Kind& kind)
    {
        auto list = app->getTrackList();
        ks::DeviceConfig config(kind.type);
        ASSERT_EQ(config.getVisualization(), kind.visualization);
        auto group = list->addGroupFromProject(config, kind.name);
        for (const auto& track : group->getTracks()) {
            auto rainbow = std::make_shared<ks::RqRainbowElement>(ks::Color(1.0f, 0.0f, 0.0f), 700);
            rainbow->setTimes(0, 8000);
            track->addElement(rainbow, true);
            track->deselectAll();
        }
    }

    // The animated monitor's square as the preview pane drew it into the picture it shows.
    Picture square()
    {
        app->draw();
        ks::Gui& gui = app->getGui();
        const auto& pane = gui.windows.at(2);
        const Rectf r = preview->animatedMonitor->rect.getOffset(-gui.previewRect.getUpperLeft());
        const float s = ks::ViewStack::getContentScale();
        const ks::fw::Area area(static_cast<int>(std::lround(r.x1 * s)), static_cast<int>(std::lround(r.y1 * s)),
                                static_cast<int>(std::lround(r.x2 * s)), static_cast<int>(std::lround(r.y2 * s)));
        const ks::fw::Surface pixels = pane->fbo->readPixels8u(area);
        const auto* data = pixels.getData();
        return Picture(data, data + static_cast<size_t>(pixels.getWidth() * pixels.getHeight() * 4));
    }

    // The prop is drawn in the rainbow's colours; the grey and white texts of the speed field
    // inside the square are not.
    static bool coloured(const Picture& p, size_t i)
    {
        return std::max({p[i], p[i + 1], p[i + 2]}) - std::min({p[i], p[i + 1], p[i + 2]}) > 60;
    }

    static int litPixels(const Picture& p)
    {
        int lit = 0;
        for (size_t i = 0; i + 3 < p.size(); i += 4)
            lit += coloured(p, i) ? 1 : 0;
        return lit;
    }

    // Pixels of the prop whose colour differs clearly between the two pictures.
    static int changedPixels(const Picture& a, const Picture& b)
    {
        int changed = 0;
        for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
            if ((coloured(a, i) || coloured(b, i)) &&
                std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 60)
                ++changed;
        return changed;
    }

    // A single click: the previous press lies past the double-click time.
    void click(const Rectf& r, float dx = 0.0f)
    {
        clock.advance(0.5);
        const int x = static_cast<int>(r.getCenter().x + dx);
        const int y = static_cast<int>(r.getCenter().y);
        ks::test::sendMouseMove(x, y);
        ks::test::sendMouseDown(x, y);
        ks::test::sendMouseUp(x, y);
        frame();
    }

    // Clicks at the end of the "RPM:" field, replaces its number and commits it with Return.
    void typeRpm(const std::string& digits)
    {
        const Rectf r = preview->rpmField->rect;
        click(r, r.getWidth() / 2.0f - 2.0f);
        for (int i = 0; i < 4; ++i)
            ks::test::sendKeyPress(SDLK_BACKSPACE);
        for (char c : digits)
            ks::test::sendKeyPress(static_cast<SDL_Keycode>(c));
        ks::test::sendKeyPress(SDLK_RETURN);
        frame();
    }

    std::shared_ptr<ks::Preview> preview;
};

TEST_F(DynamicPreviewTest, everyPropKindSpinsStoppedAndPlayingAndFollowsItsSpeed)
{
    for (const Kind& kind : kinds)
        addProp(kind);
    auto list = app->getTrackList();
    for (size_t i = 0; i < std::size(kinds); ++i) {
        const Kind& kind = kinds[i];
        SCOPED_TRACE(kind.name);
        list->selectGroupAt(i);
        ks::currentTime = 1250;
        frame();
        frame();
        ASSERT_TRUE(preview->animatedMonitor->isVisible());
        const Picture stopped = square();
        EXPECT_GT(litPixels(stopped), 200) << "stopped";

        // Another speed puts the prop elsewhere in its turn at the same time.
        const float rpm = ks::PreviewSettings::get()->getRpm(list->getSelectedDeviceConfig());
        const std::string faster = std::to_string(static_cast<int>(rpm) + 37);
        typeRpm(faster);
        EXPECT_FLOAT_EQ(ks::PreviewSettings::get()->getRpm(list->getSelectedDeviceConfig()), std::stof(faster));
        frame();
        const Picture turned = square();
        EXPECT_GT(litPixels(turned), 200) << "at " << faster << " rpm";
        EXPECT_GT(changedPixels(stopped, turned), 100) << "at " << faster << " rpm";

        ks::postAction(ks::action::Play);
        frame();
        ASSERT_TRUE(ks::isPlaying);
        clock.advance(0.3);
        frame();
        const Picture playing = square();
        EXPECT_GT(litPixels(playing), 200) << "playing";
        clock.advance(0.2);
        frame();
        const Picture later = square();
        EXPECT_GT(litPixels(later), 200) << "playing later";
        EXPECT_GT(changedPixels(playing, later), 100) << "playing: the prop turns";
        ks::postAction(ks::action::Pause);
        frame();
        ASSERT_FALSE(ks::isPlaying);

        // The preview's own pause holds the element under the cursor still on the prop.
        click(preview->playToggle->rect);
        ASSERT_FALSE(ks::PreviewSettings::get()->previewPlay);
        frame();
        EXPECT_GT(litPixels(square()), 200) << "preview paused";
        click(preview->playToggle->rect);
        ASSERT_TRUE(ks::PreviewSettings::get()->previewPlay);
    }
}

// Playback that runs to the end of the show puts the cursor back at the start of the play range;
// the prop is drawn there at once, without the time being moved.
TEST_F(DynamicPreviewTest, aShowPlayedToItsEndLeavesThePropDrawnAtTheCursor)
{
    const Kind shown[] = {kinds[0], kinds[1], kinds[3]};
    for (const Kind& kind : shown)
        addProp(kind);
    auto list = app->getTrackList();
    for (size_t i = 0; i < std::size(shown); ++i) {
        SCOPED_TRACE(shown[i].name);
        list->selectGroupAt(i);
        ks::currentTime = 7000;
        frame();
        frame();
        ASSERT_EQ(ks::showEndTime, 8000);
        ks::postAction(ks::action::Play);
        frame();
        ASSERT_TRUE(ks::isPlaying);
        while (ks::isPlaying) {
            clock.advance(0.25);
            frame();
        }
        EXPECT_EQ(ks::currentTime, ks::showStartTime);
        frame();
        EXPECT_GT(litPixels(square()), 200) << "stopped at the end";
    }
}

} // namespace
