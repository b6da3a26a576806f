/*
 * Reads and writes clipboard text through SDL while its video subsystem is initialised, and
 * otherwise through a string kept inside the process; the choice is made anew at each call.
 */
#include "fw/Clipboard.h"

#include <SDL.h>

namespace ks::fw::clipboard {

namespace {

std::string& privateClipboard()
{
    static std::string text;
    return text;
}

bool systemClipboard()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

} // namespace

bool hasString()
{
    if (!systemClipboard())
        return !privateClipboard().empty();
    return SDL_HasClipboardText() == SDL_TRUE;
}

std::string getString()
{
    if (!systemClipboard())
        return privateClipboard();
    char* text = SDL_GetClipboardText();
    if (!text)
        return {};
    // SDL allocates the text, so it is copied before SDL_free releases it.
    std::string result(text);
    SDL_free(text);
    return result;
}

void setString(const std::string& text)
{
    if (!systemClipboard()) {
        privateClipboard() = text;
        return;
    }
    SDL_SetClipboardText(text.c_str());
}

} // namespace ks::fw::clipboard
