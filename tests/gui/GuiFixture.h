#pragma once
// A main window built the way the application builds it, over a 1280 x 800 application window,
// a real track list, real settings lists and the managers of MainWindowParts; a test may set any
// of them before build(). Events are made by hand and frames are run with update and draw on the
// headless context.
#include "ui/DialogFixture.h"

#include "app/Settings.h"
#include "core/Actions.h"
#include "core/CursorState.h"
#include "draw/UiTextures.h"
#include "gui/Gui.h"
#include "model/TrackList.h"
#include "support/MainWindowParts.h"

#include <memory>

namespace ks::test {

class GuiFixture : public DialogFixture, protected MainWindowParts {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        if (HasFatalFailure())
            return;
        UiTextures::load();
        setTarget(ivec2(1280, 800));
        trackList = std::make_shared<TrackList>();
        trackList->setup(&area, &clip);
        pendingActions().clear();
    }

    void TearDown() override
    {
        if (gui)
            gui->cleanup();
        Dialog::clearAll();
        gui.reset();
        releaseParts();
        DialogFixture::TearDown();
    }

    // The collaborators a test did not set itself are made here.
    void build()
    {
        gui.reset();
        Dialog::clearAll();
        gui = std::make_unique<Gui>();
        MainMenu::Sources sources;
        sources.recentProjectDirs = &settings.recentProjectDirs;
        sources.recentLibraryDirs = &settings.recentLibraryDirs;
        sources.recentPathsChanged = &settings.callbackRecentPaths;
        sources.openProject = [this](const std::filesystem::path& p) { openedProjects.push_back(p); };
        gui->setup(collaborators(trackList, std::move(sources)));
    }

    // One frame as the application runs it.
    void frame()
    {
        gui->update();
        gui->draw();
        Draw::flush();
    }

    // Frames until the panes stop easing (at most 60).
    void settle()
    {
        for (int i = 0; i < 60 && gui->animating; ++i)
            frame();
        EXPECT_FALSE(gui->animating);
    }

    void move(int x, int y)
    {
        auto e = mouseMoveAt(x, y);
        gui->mouseMove(e);
    }
    fw::MouseEvent press(int x, int y)
    {
        auto e = leftPressAt(x, y);
        gui->mouseDown(e);
        return e;
    }
    fw::MouseEvent drag(int x, int y)
    {
        fw::MouseEvent e(ivec2(x, y), fw::MouseEvent::Left, fw::mods::LeftDown);
        gui->mouseDrag(e);
        return e;
    }
    void release(int x, int y)
    {
        auto e = releaseAt(x, y);
        gui->mouseUp(e);
    }
    fw::MouseEvent doubleClick(int x, int y)
    {
        auto e = leftPressAt(x, y);
        gui->mouseDoubleClick(e);
        return e;
    }
    // Hover, press, drag to the end point and release, as a hand does.
    void dragDivider(ivec2 from, ivec2 to)
    {
        move(from.x, from.y);
        press(from.x, from.y);
        drag(to.x, to.y);
        release(to.x, to.y);
    }
    fw::KeyEvent key(int code, unsigned mods = 0, char32_t ch = 0)
    {
        fw::KeyEvent e(code, ch, mods, 0);
        gui->keyDown(e);
        return e;
    }

    Rectf area{0, 0, 3000, 600};
    Rectf clip{0, 0, 900, 600};
    std::shared_ptr<TrackList> trackList;
    Settings settings;
    std::vector<std::filesystem::path> openedProjects;
    std::unique_ptr<Gui> gui;
};

} // namespace ks::test
