#include "ui/Focusable.h"

namespace ks {

int focusedId = -1;

Focusable::~Focusable() = default;

void FocusGroup::add(std::shared_ptr<Focusable> member)
{
    members.push_back(std::move(member));
}

void FocusGroup::focusNext()
{
    // A member whose widget never took an id must not pass for the focused one.
    if (focusedId == -1)
        return;
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i]->focusId != focusedId)
            continue;
        members[i]->unfocus();
        members[(i + 1) % members.size()]->focus();
        return;
    }
}

void FocusGroup::focusPrevious()
{
    if (members.empty() || focusedId == -1)
        return;
    Focusable* previous = members.back().get();
    for (const auto& member : members) {
        if (member->focusId != focusedId) {
            previous = member.get();
            continue;
        }
        member->unfocus();
        previous->focus();
        return;
    }
}

} // namespace ks
