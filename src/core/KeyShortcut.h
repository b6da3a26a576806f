#pragma once
// A keyboard shortcut: a key (or a character, compared without regard to case) held with an
// exact modifier mask. Shared by the application-wide table, menu items, dialogs and the
// timeline editors. On Linux the Ctrl key reports the Cmd mask, and texts say "Ctrl+".
#include "fw/Events.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ks {

inline constexpr uint32_t MOD_NONE = 0;
inline constexpr uint32_t MOD_SHIFT = fw::mods::Shift;
inline constexpr uint32_t MOD_ALT = fw::mods::Alt;
inline constexpr uint32_t MOD_CMD = fw::mods::Cmd;
inline constexpr uint32_t MOD_ALT_SHIFT = MOD_ALT | MOD_SHIFT;
inline constexpr uint32_t MOD_CMD_SHIFT = MOD_CMD | MOD_SHIFT;
inline constexpr uint32_t MOD_CMD_ALT = MOD_CMD | MOD_ALT;
inline constexpr uint32_t MOD_CMD_ALT_SHIFT = MOD_CMD | MOD_ALT | MOD_SHIFT;

struct CallbackShortcut;

struct KeyShortcut {
    // Exact mask that must be held: no other modifier may be down.
    uint32_t modifiers = MOD_NONE;
    // Framework key code, or a character code when `byChar` is set; 0 never matches.
    int32_t key = 0;
    uint32_t byChar = 0;

    bool matches(const fw::KeyEvent& event) const;
    // Runs the callback of every entry that matches, in list order.
    static void runMatching(const std::vector<CallbackShortcut>& list, const fw::KeyEvent& event);
    // "Ctrl+", "Shift+", "Alt+" in that order, then the key's name when it has one.
    static std::string toText(const KeyShortcut& shortcut);
    static const std::map<int32_t, std::string>& keyNames();
};

struct ActionShortcut {
    KeyShortcut shortcut;
    int32_t action = 0;
};

struct CallbackShortcut {
    KeyShortcut shortcut;
    std::function<void()> callback;
};

} // namespace ks
