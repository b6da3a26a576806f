// The application drives its main window: presses and double clicks reach it by their click count,
// window resizes lay it out again, and dropped images go to it.
#include "app/Cursor.h"
#include "app/KsChoreon.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/StatusMessages.h"
#include "gui/MainMenu.h"
#include "ui/Menu.h"
#include "support/AppFixture.h"
#include "support/ImageFixtures.h"
#include "support/SyntheticInput.h"

#include "fw/Dialogs.h"
#include "fw/Image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class KsChoreonGuiTest : public ks::test::AppFixture {};

TEST_F(KsChoreonGuiTest, TheSecondPressOfADoubleClickResetsADivider)
{
    start();
    runToRunning();
    ks::Gui& gui = app->getGui();
    ASSERT_EQ(gui.windowRect, ks::Rectf(0, 0, 1280, 800));
    auto pressAt = [&](double t, uint8_t clicks) {
        clock.set(t);
        ks::test::sendMouseMove(250, 600);
        ks::test::sendMouseDown(250, 600, SDL_BUTTON_LEFT, KMOD_NONE, clicks);
        ks::test::sendMouseUp(250, 600, SDL_BUTTON_LEFT, KMOD_NONE, clicks);
        app->processEvents();
    };
    pressAt(20.0, 1);
    // The second press: a double click on the options divider folds it; its release leaves it
    // folding.
    pressAt(20.2, 2);
    for (int i = 0; i < 60 && gui.animating; ++i)
        frame();
    EXPECT_EQ(gui.optionsWidth, 0.0f);
}

TEST_F(KsChoreonGuiTest, KeysAnOpenMenuUsesPostNoGlobalShortcut)
{
    start();
    runToRunning();
    ks::pendingActions().clear();
    ks::test::sendKeyPress(SDLK_t, KMOD_LALT);
    app->processEvents();
    ASSERT_TRUE(ks::Menu::isAnyMenuOpen());
    // "V" chooses "Collapsed View" in the open Track menu; the global V shortcut stays quiet.
    ks::test::sendKeyPress(SDLK_v);
    app->processEvents();
    EXPECT_EQ(ks::pendingActions(), std::vector<int>{ks::action::ToggleCollapsedView});
    EXPECT_FALSE(ks::Menu::isAnyMenuOpen());
}

TEST_F(KsChoreonGuiTest, ResizeLaysThePanesOutAgain)
{
    start();
    runToRunning();
    app->setWindowSize({1000, 700});
    frame();
    frame();
    EXPECT_EQ(app->getGui().statusRect, ks::Rectf(0, 676, 1000, 700));
}

TEST_F(KsChoreonGuiTest, DroppedImagesAreCountedBeforeTheSkippedFiles)
{
    start();
    runToRunning();
    ks::takeStatusMessages();
    const std::filesystem::path photos = data.root() / "photos";
    std::filesystem::create_directories(photos);
    ks::fw::writeImage(photos / "a.png", ks::test::smoothPicture(8, 8));
    ks::fw::writeImage(photos / "b.JPG", ks::test::smoothPicture(8, 8));
    ks::test::sendFileDrop({photos / "a.png", "/notes/c.txt", photos / "b.JPG"});
    app->processEvents();
    // The pictures are imported off the main thread: the count comes with the frames.
    std::vector<std::string> texts;
    ASSERT_TRUE(ks::test::waitFor([&] {
        frame();
        for (const auto& m : ks::takeStatusMessages())
            texts.push_back(m.text);
        return !texts.empty() && texts.back() == "1 files were skipped";
    }));
    ASSERT_LE(texts.size(), 3u);
    if (texts.size() == 3) {
        EXPECT_EQ(texts.front(), "1 of 2 images imported");
    }
    EXPECT_EQ(std::vector<std::string>(texts.end() - 2, texts.end()),
              (std::vector<std::string>{"2 images imported", "1 files were skipped"}));
}


// The Help menu's web rows, chosen with the keyboard: a browser that cannot be started is told in
// the status line; one that starts is not.
TEST_F(KsChoreonGuiTest, HelpWebRowsSayWhenNoBrowserCouldBeStarted)
{
    std::vector<std::vector<std::string>> launched;
    int launcherExit = 1;
    ks::fw::dialogs::setRunner([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return ks::fw::dialogs::RunResult{launcherExit, ""};
    });
    start();
    runToRunning();
    const struct {
        SDL_Keycode row;
        std::string url;
    } rows[] = {{SDLK_t, ks::supportPageUrl}, {SDLK_g, ks::patternServiceUrl}};
    const auto choose = [&](SDL_Keycode row) {
        ks::test::sendKeyPress(SDLK_h, KMOD_LALT);
        app->processEvents();
        ASSERT_TRUE(ks::Menu::isAnyMenuOpen());
        ks::test::sendKeyPress(row);
        app->processEvents();
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url);
        for (int exitCode : {1, 0}) {
            launcherExit = exitCode;
            launched.clear();
            ks::takeStatusMessages();
            choose(r.row);
            ASSERT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", r.url}}));
            std::vector<std::string> texts;
            for (const auto& m : ks::takeStatusMessages())
                texts.push_back(m.text);
            EXPECT_EQ(texts, exitCode == 0 ? std::vector<std::string>{}
                                           : std::vector<std::string>{"Could not open a web browser for " + r.url});
        }
    }
    // And the status line shows it.
    launcherExit = 1;
    choose(SDLK_t);
    frame();
    const std::string message = "Could not open a web browser for " + ks::supportPageUrl;
    EXPECT_EQ(app->getGui().statusMessageBar.visibleText(), message);
    // Too long for the status line: the pointer over it shows the whole text.
    const ks::vec2 over = app->getGui().statusRect.getUpperLeft() + ks::vec2(120.0f, 12.0f);
    ks::test::sendMouseMove(static_cast<int>(over.x), static_cast<int>(over.y));
    app->processEvents();
    frame();
    EXPECT_EQ(ks::Cursor::get()->getTooltipText(), message);
}

} // namespace
