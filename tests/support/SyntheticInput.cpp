/*
 * Builds zeroed SDL events and queues them through one helper. Key events carry their modifiers
 * themselves; SDL's mouse events have no such field, so the button and motion senders set SDL's
 * modifier state instead. That state belongs to the process and outlasts the call: a later call
 * replaces it even while earlier events still wait in the queue.
 */
#include "support/SyntheticInput.h"

#include <cctype>
#include <cstring>

namespace ks::test {

namespace {

void push(SDL_Event& e)
{
    e.common.timestamp = SDL_GetTicks();
    // SDL copies the event into its queue, so callers can pass a local one.
    SDL_PushEvent(&e);
}

void sendKey(Uint32 type, SDL_Keycode key, uint16_t mod)
{
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    // Looked up in the current keyboard layout, so symbol and scancode agree.
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mod;
    push(e);
}

void sendMouseButton(Uint32 type, int x, int y, uint8_t button, uint16_t mod, uint8_t clicks)
{
    SDL_SetModState(static_cast<SDL_Keymod>(mod));
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    push(e);
}

} // namespace

void sendKeyDown(SDL_Keycode key, uint16_t mod, const std::string& text)
{
    sendKey(SDL_KEYDOWN, key, mod);
    if (!text.empty()) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // The event is zeroed and the last byte is left alone, so longer text is cut but still
        // terminated.
        std::strncpy(e.text.text, text.c_str(), sizeof e.text.text - 1);
        push(e);
    }
}

void sendKeyUp(SDL_Keycode key, uint16_t mod)
{
    sendKey(SDL_KEYUP, key, mod);
}

void sendKeyPress(SDL_Keycode key, uint16_t mod)
{
    std::string text;
    // Only codes 33 to 126 type text: Space (32), Return and the arrow keys send none, nor does a
    // key with Ctrl or GUI held. Alt does not suppress it.
    if (!(mod & (KMOD_CTRL | KMOD_GUI)) && key > 32 && key < 127) {
        char c = static_cast<char>(key);
        // Shift changes letters only: `a` types "A", while `1` still types "1", as no keyboard
        // layout is consulted.
        if ((mod & KMOD_SHIFT) && std::isalpha(static_cast<unsigned char>(c)))
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        text = std::string(1, c);
    }
    sendKeyDown(key, mod, text);
    sendKeyUp(key, mod);
}

void sendMouseMove(int x, int y, uint16_t mod)
{
    SDL_SetModState(static_cast<SDL_Keymod>(mod));
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    push(e);
}

void sendMouseLeave()
{
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_LEAVE;
    // SDL gives no window the id 0, so without a current window the event names none.
    e.window.windowID = window ? SDL_GetWindowID(window) : 0;
    push(e);
}

void sendMouseDown(int x, int y, uint8_t button, uint16_t mod, uint8_t clicks)
{
    sendMouseButton(SDL_MOUSEBUTTONDOWN, x, y, button, mod, clicks);
}

void sendMouseUp(int x, int y, uint8_t button, uint16_t mod, uint8_t clicks)
{
    sendMouseButton(SDL_MOUSEBUTTONUP, x, y, button, mod, clicks);
}


void sendMouseWheel(float steps, int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    // The whole steps are cut toward zero while preciseY keeps the fraction: 0.5 gives 0 and 0.5,
    // -1.5 gives -1 and -1.5.
    e.wheel.y = static_cast<Sint32>(steps);
    e.wheel.preciseY = steps;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    push(e);
}

void sendFileDrop(const std::vector<std::filesystem::path>& files)
{
    // The begin and complete events enclose the files as one drop; an empty list still sends both.
    SDL_Event begin{};
    begin.type = SDL_DROPBEGIN;
    push(begin);
    for (const auto& f : files) {
        SDL_Event e{};
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(f.c_str()); // the receiver frees it, as with real drops
        push(e);
    }
    SDL_Event complete{};
    complete.type = SDL_DROPCOMPLETE;
    push(complete);
}

void sendWindowClose()
{
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    sendWindowClose(window ? SDL_GetWindowID(window) : 0);
}

void sendWindowClose(uint32_t windowId)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = windowId;
    push(e);
}

void sendQuit()
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    push(e);
}

} // namespace ks::test
