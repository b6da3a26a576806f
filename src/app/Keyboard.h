#pragma once
// The application-wide shortcut table. Every key-down that the window tree leaves unhandled
// comes here: matching action shortcuts post their action ids, matching callback shortcuts run.
#include "core/CbQueue.h"
#include "core/KeyShortcut.h"

#include <vector>

namespace ks {

template <typename Signature>
using ActionT = CbQueue<Signature>;

class Keyboard {
public:
    // Fills the table once, during start-up.
    void setup();

    // A callback shortcut that calls `queue` with copies of `values`.
    template <typename... Args>
    void addShortcut(KeyShortcut shortcut, ActionT<void(Args...)>& queue, Args... values)
    {
        callbackShortcuts.push_back({shortcut, [&queue, values...] { queue.call(values...); }});
    }

    // Posts every matching action id, runs every matching callback, then handles Space, Enter,
    // "=" and keypad minus. Ignores an event already handled and never marks it handled.
    void keyDown(fw::KeyEvent& event);
    // The action ids whose shortcuts match the event, handled or not.
    std::vector<int> actionsFor(const fw::KeyEvent& event) const;

    std::vector<ActionShortcut> actionShortcuts;
    std::vector<CallbackShortcut> callbackShortcuts;
};

} // namespace ks
