#pragma once
// Keyboard focus: `Focusable` is the second base of the widgets that take it, `FocusGroup` the
// Tab ring through which they hand it on (insertion order), `focusedId` the one focused widget
// of the process. Main thread only.
#include <memory>
#include <vector>

namespace ks {

// focusId of the focused widget; -1 when none.
extern int focusedId;

class FocusGroup;

class Focusable {
public:
    virtual ~Focusable();
    // focus sets focusedId to focusId; unfocus gives it up.
    virtual void focus() = 0;
    virtual void unfocus() = 0;
    // The Tab ring passes over members that answer false (disabled or hidden widgets).
    virtual bool canTakeFocus() const { return true; }

    // The owning widget's constructor assigns utils::nextUniqueId().
    int focusId = -1;
    // Weak: the group holds its members, and a shared link back would keep both alive for ever.
    std::weak_ptr<FocusGroup> focusGroup;

    // Tab on a focused member: a member of its ring hands the focus on (backwards with Shift),
    // one outside any ring just gives it up.
    void tabOn(bool backwards);
};

class FocusGroup {
public:
    void add(std::shared_ptr<Focusable> member);
    // From the focused member to the next that can take the focus, the last wrapping to the
    // first; nothing when no member is focused. When no other member can take it, the focused
    // one keeps it if it still can, else the focus just leaves it.
    void focusNext();
    // The same backwards, the first wrapping to the last.
    void focusPrevious();

    std::vector<std::shared_ptr<Focusable>> members;

private:
    void moveFocus(int step);
};

} // namespace ks
