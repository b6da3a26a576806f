#pragma once
// The open-file chooser the application's commands use (project open and import, pictures,
// music, video, firmware packages). Main thread; blocks while the dialog is open.
#include <filesystem>
#include <string>
#include <vector>

namespace ks::utils {

// The file chosen in the native open dialog starting at `initialPath`, its listing limited to
// `extensions` (no dot) when any are given; empty when the user cancels. The system pointer is
// shown first, in place of the one the application draws.
std::filesystem::path getOpenFilePath(const std::filesystem::path& initialPath,
                                      const std::vector<std::string>& extensions);

} // namespace ks::utils
