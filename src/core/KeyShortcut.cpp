/*
 * Compares key events with shortcuts, runs the callbacks of those that match and turns shortcuts
 * into display text. The name table is shared by all callers and built on first use.
 */
#include "core/KeyShortcut.h"

#include <cctype>

namespace ks {
namespace {

// Characters beyond ASCII are compared as they are.
char32_t lower(char32_t c)
{
    // The limit keeps the argument within the range std::tolower accepts; 'S' (83) becomes 's'
    // (115).
    return c < 128 ? static_cast<char32_t>(std::tolower(static_cast<int>(c))) : c;
}

} // namespace

bool KeyShortcut::matches(const fw::KeyEvent& event) const
{
    // Without this test an unset character shortcut would match any event whose character is 0.
    if (key == 0)
        return false;
    const bool keyHolds = byChar ? lower(event.getCharUtf32()) == lower(static_cast<char32_t>(key))
                                 : event.getCode() == key;
    // Equality, not a bit test: a Ctrl+S shortcut stays quiet while Ctrl+Shift+S is pressed.
    return keyHolds && event.getModifiers() == modifiers;
}

void KeyShortcut::runMatching(const std::vector<CallbackShortcut>& list, const fw::KeyEvent& event)
{
    // The loop doesn't stop at the first match, and a callback must not add to or remove from this
    // list while it is being walked.
    for (const auto& entry : list)
        if (entry.shortcut.matches(event))
            entry.callback();
}

const std::map<int32_t, std::string>& KeyShortcut::keyNames()
{
    static const std::map<int32_t, std::string> names = [] {
        std::map<int32_t, std::string> m = {
            {fw::key::Tab, "Tab"},       {fw::key::Return, "Enter"}, {fw::key::Pause, "Pause"},
            {fw::key::Escape, "Escape"}, {fw::key::Space, "Space"},  {44, ","},
            {45, "-"},                   {46, "."},                  {47, "/"},
            {61, "="},                   {91, "["},                  {93, "]"},
            {fw::key::Delete, "Delete"}, {fw::key::Up, "Up"},        {fw::key::Down, "Down"},
            {fw::key::Right, "Right"},   {fw::key::Left, "Left"},    {fw::key::Home, "Home"},
            {fw::key::End, "End"},       {fw::key::PageUp, "PageUp"}, {fw::key::PageDown, "PageDown"},
        };
        for (char c = '0'; c <= '9'; ++c)
            m[c] = std::string(1, c);
        // Letters are keyed by their lower-case code: 97 gives "A".
        for (char c = 'a'; c <= 'z'; ++c)
            m[c] = std::string(1, static_cast<char>(c - 'a' + 'A'));
        return m;
    }();
    return names;
}

std::string KeyShortcut::toText(const KeyShortcut& shortcut)
{
    std::string text;
    if (shortcut.modifiers & MOD_CMD)
        text += "Ctrl+";
    if (shortcut.modifiers & MOD_SHIFT)
        text += "Shift+";
    if (shortcut.modifiers & MOD_ALT)
        text += "Alt+";
    const auto& names = keyNames();
    // A key without a name leaves just the modifiers, such as "Ctrl+".
    if (auto it = names.find(shortcut.key); it != names.end())
        text += it->second;
    return text;
}

} // namespace ks
