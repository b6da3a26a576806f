/*
 * Checks how key presses become posted action ids or callback calls, and how a shortcut is written
 * as text. The first two tests call `KeyShortcut` alone, with hand-made shortcuts and events. The
 * others start an offscreen window whose key presses go to `Keyboard`, then read the shared action
 * queue or the values that the fixture's listeners recorded. Expected ids are plain numbers, so
 * renumbering an action or rebinding a key shows up here.
 */
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "app/Keyboard.h"
#include "core/ViewState.h"
#include "fw/App.h"
#include "support/SyntheticInput.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ks {
namespace {

TEST(KeyShortcutText, modifiersInFixedOrderThenTheKeyName)
{
    struct Case {
        KeyShortcut shortcut;
        const char* text;
    };
    // The third field tells a key code (0) from a typed character (1); the text is the same for
    // both, as the two Ctrl+Shift+S rows show. A key without a name adds nothing: '?' with Alt
    // leaves just "Alt+", and F1 or Backspace alone gives an empty text.
    const Case cases[] = {
        {{MOD_CMD_SHIFT, 's', 0}, "Ctrl+Shift+S"},
        {{MOD_CMD_SHIFT, 's', 1}, "Ctrl+Shift+S"},
        {{MOD_CMD, 'z', 1}, "Ctrl+Z"},
        {{MOD_ALT, '?', 1}, "Alt+"},
        {{MOD_NONE, fw::key::F1, 0}, ""},
        {{MOD_NONE, fw::key::Backspace, 0}, ""},
        {{MOD_SHIFT | MOD_CMD | MOD_ALT, fw::key::Delete, 0}, "Ctrl+Shift+Alt+Delete"},
        {{MOD_ALT, fw::key::Up, 0}, "Alt+Up"},
        {{MOD_NONE, fw::key::Return, 0}, "Enter"},
        {{MOD_NONE, '7', 0}, "7"},
        {{MOD_NONE, '[', 0}, "["},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyShortcut::toText(c.shortcut), c.text) << c.shortcut.key;
    // Pins the size of the name table: adding or removing a key name means changing this number
    // too.
    EXPECT_EQ(KeyShortcut::keyNames().size(), 57u);
}

TEST(KeyShortcutMatch, exactModifiersAndCaseFreeCharacters)
{
    const fw::KeyEvent cmdShiftZ('z', U'Z', MOD_CMD_SHIFT, 0);
    EXPECT_TRUE((KeyShortcut{MOD_CMD_SHIFT, 'z', 1}).matches(cmdShiftZ));
    // The event holds Shift as well, and an extra modifier is enough to refuse the match.
    EXPECT_FALSE((KeyShortcut{MOD_CMD, 'z', 1}).matches(cmdShiftZ));
    // Key 0 means no key: it matches nothing, even an event whose code and character are 0 too.
    EXPECT_FALSE((KeyShortcut{MOD_NONE, 0, 0}).matches(fw::KeyEvent(0, 0, 0, 0)));
    EXPECT_FALSE((KeyShortcut{MOD_NONE, 0, 1}).matches(fw::KeyEvent(0, 0, 0, 0)));
    // The Ctrl bit (the Super key on Linux) is in no shortcut.
    EXPECT_FALSE((KeyShortcut{MOD_NONE, 'z', 0}).matches(fw::KeyEvent('z', U'z', fw::mods::Ctrl, 0)));

    int runs = 0;
    std::vector<CallbackShortcut> list = {{{MOD_NONE, 'q', 0}, [&] { runs += 1; }},
                                          {{MOD_NONE, 'Q', 1}, [&] { runs += 10; }},
                                          {{MOD_SHIFT, 'q', 0}, [&] { runs += 100; }}};
    // Every matching row runs, not just the first: 1 from the code row and 10 from the character
    // row make 11, while the Shift row's 100 stays out.
    KeyShortcut::runMatching(list, fw::KeyEvent('q', U'q', 0, 0));
    EXPECT_EQ(runs, 11);
}

// A window whose unhandled key presses go to the shortcut table, as in the application.
class KeyApp : public fw::App {
public:
    void keyDown(fw::KeyEvent event) override { keyboard.keyDown(event); }
    Keyboard keyboard;
};

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the start-up, which picks the video driver. The final 0 keeps a driver
        // already set in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_TRUE(app.startUp("KeyboardTest", {"KeyboardTest"}, [](fw::AppSettings* s) { s->setWindowSize({200, 100}); }));
        app.keyboard.setup();
        onSelectTrackFilter.add([this](int i) { filters.push_back(i); });
        onScaleShortcut.add([this](double s) { scales.push_back(s); });
    }
    void TearDown() override { app.shutDown(); }
    // The action ids one key press posts.
    std::vector<int> press(SDL_Keycode key, uint16_t mod = KMOD_NONE, const std::string& text = "")
    {
        // Emptied first, so that the result holds this press alone; it is returned as a copy,
        // which the next press cannot change.
        pendingActions().clear();
        test::sendKeyDown(key, mod, text);
        app.processEvents();
        return pendingActions();
    }

    KeyApp app;
    std::vector<int> filters;
    std::vector<double> scales;
};

TEST_F(KeyboardTest, ctrlKeysPostTheirActions)
{
    struct Case {
        SDL_Keycode key;
        uint16_t mod;
        std::vector<int> actions;
    };
    // The whole queue is compared, so a key that also set off a second action would fail its row.
    // S shows the exact modifiers: 62 with Ctrl, 63 with Ctrl+Shift, 82 alone, nothing with Alt.
    const Case cases[] = {
        {SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, {52}},
        {SDLK_z, KMOD_LCTRL, {90}},
        {SDLK_z, KMOD_RCTRL, {90}},
        {SDLK_y, KMOD_LCTRL, {52}},
        {SDLK_s, KMOD_LCTRL, {62}},
        {SDLK_s, KMOD_LCTRL | KMOD_LSHIFT, {63}},
        {SDLK_s, KMOD_NONE, {82}},
        {SDLK_a, KMOD_LCTRL, {8}},
        {SDLK_t, KMOD_LCTRL | KMOD_LSHIFT, {40}},
        {SDLK_p, KMOD_LCTRL | KMOD_LALT | KMOD_LSHIFT, {49}},
        {SDLK_DELETE, KMOD_NONE, {13}},
        {SDLK_BACKSPACE, KMOD_NONE, {13}},
        {SDLK_DELETE, KMOD_LCTRL, {14}},
        {SDLK_BACKSPACE, KMOD_LCTRL, {14}},
        {SDLK_UP, KMOD_LALT, {97}},
        {SDLK_F1, KMOD_NONE, {70}},
        {SDLK_ESCAPE, KMOD_NONE, {2}},
        {SDLK_x, KMOD_LSHIFT, {83}},
        // The Super key sets the Ctrl bit, which no shortcut holds.
        {SDLK_z, KMOD_LGUI, {}},
        {SDLK_s, KMOD_LALT, {}},
        {SDLK_KP_MINUS, KMOD_NONE, {98}},
        {SDLK_EQUALS, KMOD_LCTRL, {97}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(press(c.key, c.mod), c.actions) << SDL_GetKeyName(c.key) << " mod " << c.mod;
}

TEST_F(KeyboardTest, spaceAndEnterFollowPlaying)
{
    EXPECT_EQ(press(SDLK_SPACE, KMOD_NONE, " "), std::vector<int>{47});
    EXPECT_EQ(press(SDLK_SPACE, KMOD_LSHIFT, " "), std::vector<int>{48});
    EXPECT_EQ(press(SDLK_RETURN), std::vector<int>{47});
    // Setting the flag is enough, without any playback: the same keys now post other ids, such as
    // 45 in place of 47 for Space.
    isPlaying = true;
    EXPECT_EQ(press(SDLK_SPACE, KMOD_NONE, " "), std::vector<int>{45});
    EXPECT_EQ(press(SDLK_SPACE, KMOD_LSHIFT, " "), std::vector<int>{82});
    EXPECT_EQ(press(SDLK_RETURN), std::vector<int>{46});
    // Whatever the modifiers.
    EXPECT_EQ(press(SDLK_SPACE, KMOD_LCTRL), std::vector<int>{45});
}

TEST_F(KeyboardTest, digitsCallTheirQueues)
{
    // Digits post no action; they pass a zero-based index to the filter listeners, so "1" gives 0
    // and "0" gives -1.
    EXPECT_TRUE(press(SDLK_1, KMOD_NONE, "1").empty());
    EXPECT_EQ(filters, (std::vector<int>{0, 0})) << "the code row and the character row both match";
    filters.clear();
    press(SDLK_0, KMOD_NONE, "0");
    EXPECT_EQ(filters, (std::vector<int>{-1, -1}));
    filters.clear();
    press(SDLK_BACKQUOTE, KMOD_NONE, "`");
    EXPECT_EQ(filters, std::vector<int>{-1});

    filters.clear();
    // With Ctrl the digit goes to the scale listeners as its own value, from the number row or the
    // keypad, and the filter rows, which hold no modifier, stay out.
    press(SDLK_1, KMOD_LCTRL);
    press(SDLK_KP_9, KMOD_LCTRL);
    EXPECT_EQ(scales, (std::vector<double>{1.0, 9.0}));
    EXPECT_TRUE(filters.empty());
}

TEST_F(KeyboardTest, handledEventsPostNothingAndStayUnhandled)
{
    // Passed to the keyboard directly, not through the window, so that the test can set the
    // handled flag beforehand and read it afterwards.
    fw::KeyEvent handled('z', U'z', MOD_CMD, 0);
    handled.setHandled();
    app.keyboard.keyDown(handled);
    EXPECT_TRUE(pendingActions().empty());

    fw::KeyEvent open('o', U'o', MOD_CMD, 0);
    app.keyboard.keyDown(open);
    EXPECT_EQ(pendingActions(), std::vector<int>{41});
    EXPECT_FALSE(open.isHandled());
}

} // namespace
} // namespace ks
