#pragma once
// Opening one of the application's web pages in the user's browser. Main thread.
#include <string>

namespace ks {

// Hands the address to the browser; when no browser can be started the status line says so.
// False then.
bool openWebPage(const std::string& url);

} // namespace ks
