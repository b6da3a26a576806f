#pragma once
// Synthetic input for a running fw::App: each call queues real SDL events, so the framework's
// own translation (key table, modifier masks, text, drop grouping) is exercised. The events
// reach the application at its next processEvents() or stepFrame().
#include <SDL.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ks::test {

// Key press with SDL key symbol and modifier state (KMOD_*); `text` follows as the typed text
// the way a keyboard sends it (none while Ctrl is held).
void sendKeyDown(SDL_Keycode key, uint16_t mod = KMOD_NONE, const std::string& text = "");
void sendKeyUp(SDL_Keycode key, uint16_t mod = KMOD_NONE);
// Press and release, with the text a plain letter or digit types.
void sendKeyPress(SDL_Keycode key, uint16_t mod = KMOD_NONE);

// Mouse in window points; `mod` becomes the keyboard modifier state seen by the event.
void sendMouseMove(int x, int y, uint16_t mod = KMOD_NONE);
// The pointer leaves the window: the desktop reports no position with it.
void sendMouseLeave();
// `clicks`: the presses in a row the desktop counted, as SDL reports them (2 on the second press
// of a double click).
void sendMouseDown(int x, int y, uint8_t button = SDL_BUTTON_LEFT, uint16_t mod = KMOD_NONE, uint8_t clicks = 1);
void sendMouseUp(int x, int y, uint8_t button = SDL_BUTTON_LEFT, uint16_t mod = KMOD_NONE, uint8_t clicks = 1);
void sendMouseWheel(float steps, int x = 0, int y = 0);

// A drop of several files arrives as one event.
void sendFileDrop(const std::vector<std::filesystem::path>& files);
// The quit request that SIGINT/SIGTERM produce.
void sendQuit();
// The window's close button, on the window current on this thread.
void sendWindowClose();
// The same on the window `windowId` (SDL_GetWindowID), from any thread.
void sendWindowClose(uint32_t windowId);

} // namespace ks::test
