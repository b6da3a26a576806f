#pragma once
// The system clipboard's text. Without a video subsystem (tools, tests without a window) a
// clipboard private to the process stands in, so callers never need to check. Main thread.
#include <string>

namespace ks::fw::clipboard {

// True when the clipboard holds a non-empty text.
bool hasString();
// The clipboard's text (UTF-8); empty when it holds none.
std::string getString();
void setString(const std::string& text);

} // namespace ks::fw::clipboard
