// The managers' base: its own key shortcuts and the Escape rule.
#include "model/TrackList.h"
#include "timeline/edit/TrackEventManager.h"

#include "fw/Events.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ks {
namespace {

// Checks how the manager base reacts to key events, using a subclass that stands in for an
// operation in progress. The key() helper builds an event, passes it to keyDown and returns it, so
// a test can read both the side effects and the handled flag. Shortcuts append words to one shared
// string, which shows which of them ran and in what order. Escape reaches cancelOperation, whose
// result decides whether the event is taken.
class BusyManager : public TrackEventManager {
public:
    using TrackEventManager::TrackEventManager;
    // Counts the calls that cancel nothing too, so a test can tell "asked but idle" from "never
    // asked". Clearing busy makes a second call return false.
    bool cancelOperation() override
    {
        ++cancels;
        const bool was = busy;
        busy = false;
        return was;
    }
    bool busy = false;
    int cancels = 0;
};

class TrackEventManagerTest : public ::testing::Test {
protected:
    fw::KeyEvent key(int code, unsigned mods = 0, char32_t c = 0)
    {
        fw::KeyEvent e(code, c, mods, 0);
        manager.keyDown(e);
        return e;
    }

    std::shared_ptr<TrackList> list = std::make_shared<TrackList>();
    BusyManager manager{list};
    std::string fired;
};

TEST_F(TrackEventManagerTest, startsIdleWithTheTrackListAndNoShortcuts)
{
    EXPECT_FALSE(manager.isEnabled());
    EXPECT_TRUE(manager.getKeyShortcuts().empty());
    EXPECT_EQ(manager.getTrackList(), list);
    manager.setEnabled(true);
    EXPECT_TRUE(manager.isEnabled());
    EXPECT_FALSE(manager.TrackEventManager::cancelOperation());
}

TEST_F(TrackEventManagerTest, shortcutsMatchKeyAndExactModifiersWithoutTakingTheEvent)
{
    // Has neither a key nor a character, so it must stay silent even for the event with code 0 and
    // character 0 in the last case.
    manager.addKeyShortcut({MOD_NONE, 0, 0}, [&] { fired += "zero "; });
    manager.addKeyShortcut({MOD_NONE, fw::key::Delete, 0}, [&] { fired += "del "; });
    manager.addKeyShortcut({MOD_CMD, fw::key::Delete, 0}, [&] { fired += "cmd-del "; });
    manager.addKeyShortcut({MOD_NONE, 'x', 1}, [&] { fired += "x "; });
    // Uses the same key as the second shortcut: both must run, in the order they were added.
    manager.addKeyShortcut({MOD_NONE, fw::key::Delete, 0}, [&] { fired += "del2 "; });

    struct Case {
        int code;
        unsigned mods;
        char32_t c;
        std::string expected;
    };
    for (const Case& c : {Case{fw::key::Delete, 0, 0, "del del2 "}, Case{fw::key::Delete, MOD_CMD, 0, "cmd-del "},
                          Case{fw::key::Delete, MOD_SHIFT, 0, ""}, Case{fw::key::Delete, MOD_CMD_SHIFT, 0, ""},
                          Case{88, 0, U'X', "x "}, Case{0, 0, 0, ""}}) {
        fired.clear();
        auto e = key(c.code, c.mods, c.c);
        EXPECT_EQ(fired, c.expected) << c.code << " " << c.mods;
        EXPECT_FALSE(e.isHandled());
    }
}

TEST_F(TrackEventManagerTest, escapeIsTakenOnlyWhenItCancelledAnOperation)
{
    auto idle = key(fw::key::Escape);
    EXPECT_FALSE(idle.isHandled());
    EXPECT_EQ(manager.cancels, 1);

    manager.busy = true;
    auto busy = key(fw::key::Escape);
    EXPECT_TRUE(busy.isHandled());

    // Another key leaves the operation alone.
    manager.busy = true;
    auto other = key(fw::key::Return);
    EXPECT_FALSE(other.isHandled());
    EXPECT_TRUE(manager.busy);
}

TEST_F(TrackEventManagerTest, aHandledEventRunsNoShortcutAndCancelsNothing)
{
    manager.addKeyShortcut({MOD_NONE, fw::key::Escape, 0}, [&] { fired += "esc "; });
    manager.busy = true;
    // Built by hand, because key() would send the event before it could be marked as handled.
    fw::KeyEvent e(fw::key::Escape, 0, 0, 0);
    e.setHandled();
    manager.keyDown(e);
    EXPECT_EQ(fired, "");
    EXPECT_TRUE(manager.busy);
    EXPECT_EQ(manager.cancels, 0);

    // The same key, not yet handled, runs the shortcut and also cancels the operation.
    key(fw::key::Escape);
    EXPECT_EQ(fired, "esc ");
    EXPECT_FALSE(manager.busy);
}

} // namespace
} // namespace ks
