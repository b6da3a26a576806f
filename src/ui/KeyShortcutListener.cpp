#include "ui/KeyShortcutListener.h"

namespace ks {

namespace {
// The listener has no container; its base needs rectangles to refer to.
Rectf nowhere;
} // namespace

KeyShortcutListener::KeyShortcutListener(const KeyShortcut& shortcut_, std::function<void()> action_)
    : UiComponent(nowhere, nowhere), shortcut(shortcut_), action(std::move(action_))
{
}

KeyShortcutListener::~KeyShortcutListener() = default;

void KeyShortcutListener::resize() {}

void KeyShortcutListener::keyDown(fw::KeyEvent& event)
{
    if (event.isHandled() || !shortcut.matches(event))
        return;
    if (action) {
        action();
        event.setHandled();
    }
}

} // namespace ks
