#pragma once
// Dialog tests: a bare application window of a chosen size (dialogs size themselves after it)
// beside the widget fixture's renderers, and an empty open-dialog list before and after.
#include "UiFixture.h"

#include "ui/Dialog.h"

#include "fw/App.h"

#include <cstdlib>
#include <memory>

namespace ks::test {

class DialogFixture : public UiFixture {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        app = std::make_unique<fw::App>();
        ASSERT_TRUE(app->startUp("DialogTest", {}, [](fw::AppSettings* s) { s->setWindowSize({1280, 800}); }));
        ASSERT_EQ(app->getWindowSize(), ivec2(1280, 800));
        // The renderers live in the test's own context.
        UiFixture::SetUp();
        Dialog::clearAll();
    }

    void TearDown() override
    {
        Dialog::clearAll();
        UiFixture::TearDown();
        app->shutDown();
        app.reset();
    }

    static Dialog::List& listed() { return Dialog::openDialogs(); }

    // What the main window does once per frame.
    static Dialog::List frame()
    {
        Dialog::List list = Dialog::removeClosed();
        Dialog::updateAll(list);
        return list;
    }

    std::unique_ptr<fw::App> app;
};

inline fw::KeyEvent keyPress(int code, unsigned mods = 0, char32_t ch = 0)
{
    return fw::KeyEvent(code, ch, mods, 0);
}

} // namespace ks::test
