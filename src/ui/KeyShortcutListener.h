#pragma once
// An invisible component that runs an action when its key combination is pressed; dialogs put
// one among their components for Enter. It has no place on the page and draws nothing.
// Main thread only.
#include "core/KeyShortcut.h"
#include "ui/UiComponent.h"

#include <functional>

namespace ks {

class KeyShortcutListener : public UiComponent {
public:
    KeyShortcutListener(const KeyShortcut& shortcut, std::function<void()> action);
    ~KeyShortcutListener() override;

    // Never placed.
    void resize() override;
    // A matching, unhandled press runs the action and is marked handled; without an action the
    // event stays unhandled.
    void keyDown(fw::KeyEvent& event) override;

    KeyShortcut shortcut;
    std::function<void()> action;
};

} // namespace ks
