#pragma once
// Steps of window tests that read the main window off the screen before the next key: whether a
// button lights up under the pointer (the window takes input then, not a dialog that is closing
// over it), the restore question once it is drawn, the loading bar gone after an open, a
// selection made once the options panel has settled, and a file typed into a chooser.
#include "support/Waiting.h"
#include "support/WindowSession.h"

#include "fw/Geometry.h"
#include "fw/Surface.h"

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ks::test {

// A button under the pointer: its grey goes from 0.22 towards 0.44 of full.
inline bool litButton(const fw::Surface& now)
{
    const std::uint8_t* p = now.getData();
    return p[0] > 90 && p[0] == p[1] && p[1] == p[2];
}

// Moves the pointer onto `at` until `lit` holds for the picture of `area`: a button lights up only
// on a move the window takes, and one made while a closing window was still over it leaves it dark.
// Each try moves to a point beside the last (xdotool waits long for a move to where the pointer
// is). The pointer is left on the button.
inline bool hoverUntil(WindowSession& app, glm::ivec2 at, fw::Area area,
                       const std::function<bool(const fw::Surface&)>& lit)
{
    bool found = false;
    int tries = 0;
    waitFor([&] {
        if (!app.moveTo(at + glm::ivec2(tries++ % 2, 0)))
            return true;
        found = !app.waitForPicture(area, lit, std::chrono::seconds(3)).empty();
        return found;
    }, WindowSession::kWaitLimit);
    return found;
}

// The restore question's Restore button: the only run of its colour down a column through it. The
// question is centred; its buttons sit at its lower right, Cancel rightmost.
inline std::optional<glm::ivec2> restoreButton(WindowSession& app)
{
    const glm::ivec2 size = app.size();
    const int x = size.x / 2 + 150 - 100;
    const fw::Surface column = app.grab(fw::Area(x, size.y / 2, x + 1, size.y));
    constexpr std::uint8_t buttonGrey = 56; // 0.22 of full
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < column.getHeight(); ++y) {
        const std::uint8_t* p = column.getData(glm::ivec2(0, y));
        if (p[0] == buttonGrey && p[1] == buttonGrey && p[2] == buttonGrey) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    if (top < 0 || bottom - top > 24)
        return std::nullopt;
    return glm::ivec2(x, size.y / 2 + (top + bottom) / 2);
}

// Above the label of the button whose middle is `button`: the button's own colour.
inline glm::ivec2 aboveLabel(glm::ivec2 button)
{
    return button - glm::ivec2(0, 7);
}

// The restore question's Restore button once the question is drawn and takes input: it lights up
// under the pointer. A question is logged as it opens, a frame before it is on screen. The pointer
// is left on the button.
inline std::optional<glm::ivec2> waitForRestoreQuestion(WindowSession& app)
{
    std::optional<glm::ivec2> button;
    waitFor([&] {
        button = restoreButton(app);
        return button.has_value();
    }, WindowSession::kWaitLimit);
    if (!button)
        return std::nullopt;
    const glm::ivec2 edge = aboveLabel(*button);
    if (!hoverUntil(app, *button, fw::Area(edge.x, edge.y, edge.x + 1, edge.y + 1), litButton))
        return std::nullopt;
    return button;
}

// Once the main window itself takes input again: a dialog that closes stays a frame over the
// show and takes the keys meanwhile, while the screen may still show the frame before it. The
// preview's "Static" button lights up under the pointer only when nothing is over it. The pointer
// is left on it.
inline bool waitForMainWindowInput(WindowSession& app)
{
    const glm::ivec2 staticView(1225, 78);
    const fw::Area onButton(staticView.x - 20, staticView.y - 4, staticView.x + 20, staticView.y + 4);
    // Off the button first, over the empty part of the preview, so that its light tells.
    if (!app.moveTo(staticView + glm::ivec2(-150, 200)))
        return false;
    const fw::Surface before = app.waitForStill(onButton);
    return !before.empty()
           && hoverUntil(app, staticView, onButton, [&](const fw::Surface& now) { return !(now == before); });
}

// The loading dialog's bar, and whether its full blue has gone: the dialog stays over the first
// picture of the whole show and takes every key until then.
inline const fw::Area kLoadingBar(600, 414, 680, 422);
inline bool noLoadingBar(const fw::Surface& now)
{
    for (int x = 0; x < now.getWidth(); ++x)
        for (int y = 0; y < now.getHeight(); ++y) {
            const auto p = now.getPixel({x, y});
            if (p.b > 150 && p.r < 60)
                return false;
        }
    return true;
}

// The part of the options panel whose picture tells whether elements are selected.
inline const fw::Area kOptionsPanel(20, 590, 230, 615);

// Ctrl+A, then Delete once the options panel shows the selection: every element of the open show
// goes. The "before" picture of the panel is taken once it has settled after the open, so that the
// change waited for is Ctrl+A's; given `nothingSelected` (that picture, taken before), Ctrl+A waits
// until the panel shows it again. The pointer must be where Delete reaches the tracks (the default
// place after a start is).
inline bool selectAllAndDelete(WindowSession& app, const fw::Surface& nothingSelected = {})
{
    if (app.waitForPicture(kOptionsPanel, [](const fw::Surface& now) { return !WindowSession::isPlain(now); }).empty())
        return false;
    const fw::Surface before = nothingSelected.empty()
                                   ? app.waitForStill(kOptionsPanel)
                                   : app.waitForPicture(kOptionsPanel, [&](const fw::Surface& now) {
                                         return now == nothingSelected;
                                     });
    if (before.empty() || !app.key("ctrl+a"))
        return false;
    if (app.waitForPicture(kOptionsPanel, [&](const fw::Surface& now) { return !(now == before); }).empty()) {
        ADD_FAILURE() << "Ctrl+A selected nothing";
        return false;
    }
    return app.key("Delete");
}

// Tools (alt+a), its first row "Firmware Update", by the keys: the batch window, straight away when
// its introduction is switched off.
inline bool openFirmwareUpdateByKeys(WindowSession& app)
{
    return app.focusWindow(app.window()) && app.key("alt+a") && app.key("Down") && app.key("Return");
}

// The chooser whose title `title` finds opens; `file` is typed into its location field once it is
// drawn (its field has the keyboard by then, not the main window given it before), and Return, once
// the field has taken the path in, closes it. False, with a picture of the screen named in the
// failure, where a step did not come.
inline bool chooseInChooser(WindowSession& app, const std::string& title, const std::filesystem::path& file)
{
    const auto chooser = app.waitForWindow(title);
    if (!chooser) {
        ADD_FAILURE() << "no file chooser " << app.screenshot("chooser").string();
        return false;
    }
    if (!app.waitForWindowDrawn(*chooser)) {
        ADD_FAILURE() << "the chooser is not drawn " << app.screenshot("chooser", true).string();
        return false;
    }
    return app.focusWindow(*chooser) && app.key("ctrl+l") && app.key("ctrl+a") && app.type(file.string()) &&
           app.waitForWindowDrawn(*chooser) && app.key("Return") && app.waitForNoWindow(title);
}

} // namespace ks::test
