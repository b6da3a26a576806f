/*
 * Translates SDL key codes and modifier bits into the framework's own values, and derives a
 * character from a key. keyCodeFromSdl and modifiersFromSdl produce the kind of code and mask that
 * fallbackCharacter takes. Caps Lock is not part of that mask, so it is passed in separately. The
 * functions keep no state apart from constant tables.
 */
#include "fw/Events.h"

#include <SDL.h>

#include <unordered_map>

namespace ks::fw {

int keyCodeFromSdl(int32_t sdlKey)
{
    // Printable keys and the control characters keep their ASCII value.
    if (sdlKey >= 0 && sdlKey < 128)
        return sdlKey;

    // Built once, on the first call that gets this far. Digits and function keys are written as
    // offsets, so the codes from key::Kp0 and from key::F1 must stay consecutive.
    static const std::unordered_map<int32_t, int> table = {
        {SDLK_KP_0, key::Kp0}, {SDLK_KP_1, key::Kp0 + 1}, {SDLK_KP_2, key::Kp0 + 2},
        {SDLK_KP_3, key::Kp0 + 3}, {SDLK_KP_4, key::Kp0 + 4}, {SDLK_KP_5, key::Kp0 + 5},
        {SDLK_KP_6, key::Kp0 + 6}, {SDLK_KP_7, key::Kp0 + 7}, {SDLK_KP_8, key::Kp0 + 8},
        {SDLK_KP_9, key::Kp0 + 9}, {SDLK_KP_PERIOD, key::KpPeriod}, {SDLK_KP_DIVIDE, key::KpDivide},
        {SDLK_KP_MULTIPLY, key::KpMultiply}, {SDLK_KP_MINUS, key::KpMinus}, {SDLK_KP_PLUS, key::KpPlus},
        {SDLK_KP_ENTER, key::KpEnter}, {SDLK_KP_EQUALS, key::KpEquals},
        {SDLK_UP, key::Up}, {SDLK_DOWN, key::Down}, {SDLK_RIGHT, key::Right}, {SDLK_LEFT, key::Left},
        {SDLK_INSERT, key::Insert}, {SDLK_HOME, key::Home}, {SDLK_END, key::End},
        {SDLK_PAGEUP, key::PageUp}, {SDLK_PAGEDOWN, key::PageDown},
        {SDLK_F1, key::F1}, {SDLK_F2, key::F1 + 1}, {SDLK_F3, key::F1 + 2}, {SDLK_F4, key::F1 + 3},
        {SDLK_F5, key::F1 + 4}, {SDLK_F6, key::F1 + 5}, {SDLK_F7, key::F1 + 6}, {SDLK_F8, key::F1 + 7},
        {SDLK_F9, key::F1 + 8}, {SDLK_F10, key::F1 + 9}, {SDLK_F11, key::F1 + 10}, {SDLK_F12, key::F1 + 11},
        {SDLK_F13, key::F1 + 12}, {SDLK_F14, key::F1 + 13}, {SDLK_F15, key::F1 + 14},
        {SDLK_NUMLOCKCLEAR, key::NumLock}, {SDLK_CAPSLOCK, key::CapsLock}, {SDLK_SCROLLLOCK, key::ScrollLock},
        {SDLK_RSHIFT, key::RShift}, {SDLK_LSHIFT, key::LShift}, {SDLK_RCTRL, key::RCtrl},
        {SDLK_LCTRL, key::LCtrl}, {SDLK_RALT, key::RAlt}, {SDLK_LALT, key::LAlt},
        {SDLK_LGUI, key::LSuper}, {SDLK_RGUI, key::RSuper}, {SDLK_APPLICATION, key::Menu},
        {SDLK_MENU, key::Menu}, {SDLK_PAUSE, key::Pause}, {SDLK_CLEAR, key::Clear},
    };
    auto it = table.find(sdlKey);
    // SDL codes that are not listed end as Unknown, among them non-ASCII letters such as 233 for
    // é.
    return it == table.end() ? key::Unknown : it->second;
}

unsigned modifiersFromSdl(uint16_t sdlMod)
{
    unsigned m = 0;
    if (sdlMod & KMOD_SHIFT)
        m |= mods::Shift;
    if (sdlMod & KMOD_ALT)
        m |= mods::Alt;
    // Linux users press Ctrl where macOS users press Cmd.
    if (sdlMod & KMOD_CTRL)
        m |= mods::Cmd;
    // Ctrl already stands for Cmd, so the GUI key takes the Ctrl bit.
    if (sdlMod & KMOD_GUI)
        m |= mods::Ctrl;
    return m;
}

char32_t fallbackCharacter(int code, unsigned modifiers, bool capsLock)
{
    const bool shift = modifiers & mods::Shift;
    // Shift and Caps Lock cancel out: with both on, 'a' stays 'a'; with just one it becomes 97 -
    // 97 + 65 = 65, 'A'.
    if (code >= 'a' && code <= 'z')
        return (shift != capsLock) ? static_cast<char32_t>(code - 'a' + 'A') : static_cast<char32_t>(code);
    if (code >= 0 && code < 128) {
        if (!shift)
            return static_cast<char32_t>(code);
        // The two strings pair by position on a US layout, so they must keep the same length and
        // order: Shift with '2', at index 1, gives '@'.
        static const char* plain = "1234567890-=[]\\;',./`";
        static const char* shifted = "!@#$%^&*()_+{}|:\"<>?~";
        for (int i = 0; plain[i]; ++i)
            if (plain[i] == code)
                return static_cast<char32_t>(shifted[i]);
        // Space and control characters have no partner and stay as they are under Shift.
        return static_cast<char32_t>(code);
    }
    if (code >= key::Kp0 && code <= key::Kp0 + 9)
        return static_cast<char32_t>('0' + code - key::Kp0);
    switch (code) {
    case key::KpPeriod: return U'.';
    case key::KpDivide: return U'/';
    case key::KpMultiply: return U'*';
    case key::KpMinus: return U'-';
    case key::KpPlus: return U'+';
    case key::KpEnter: return U'\r';
    case key::KpEquals: return U'=';
    // Keys that type nothing, such as the arrows, give 0.
    default: return 0;
    }
}

} // namespace ks::fw
