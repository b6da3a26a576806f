#include "ui/Focusable.h"

#include <algorithm>

namespace ks {

int focusedId = -1;

// A widget that goes away while it holds the focus gives it up: a stale id would keep the
// timeline's keys away for good.
Focusable::~Focusable()
{
    if (focusId != -1 && focusedId == focusId)
        focusedId = -1;
}

void Focusable::tabOn(bool backwards)
{
    const auto ring = focusGroup.lock();
    const bool inRing = ring && std::any_of(ring->members.begin(), ring->members.end(),
                                            [this](const auto& m) { return m.get() == this; });
    if (!inRing)
        unfocus();
    else if (backwards)
        ring->focusPrevious();
    else
        ring->focusNext();
}

void FocusGroup::add(std::shared_ptr<Focusable> member)
{
    members.push_back(std::move(member));
}

void FocusGroup::focusNext()
{
    moveFocus(1);
}

void FocusGroup::focusPrevious()
{
    moveFocus(-1);
}

void FocusGroup::moveFocus(int step)
{
    // A member whose widget never took an id must not pass for the focused one.
    const int n = static_cast<int>(members.size());
    if (n == 0 || focusedId == -1)
        return;
    for (int i = 0; i < n; ++i) {
        if (members[i]->focusId != focusedId)
            continue;
        Focusable* next = nullptr;
        for (int k = 1; k <= n && !next; ++k) {
            Focusable* candidate = members[((i + k * step) % n + n) % n].get();
            if (candidate->canTakeFocus())
                next = candidate;
        }
        members[i]->unfocus();
        if (next)
            next->focus();
        return;
    }
}

} // namespace ks
