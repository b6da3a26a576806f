#pragma once
// The native file and folder choosers. Only the application asks the user where to write: the
// exports and the image store below it take the chosen path as an argument. Main thread.
#include <filesystem>
#include <string>
#include <vector>

namespace ks::utils {

// The file chosen in the save dialog, or an empty path when the user cancels. Like every
// chooser here, it shows the system pointer first.
std::filesystem::path getSaveFilePath(const std::filesystem::path& initialPath,
                                      const std::vector<std::string>& extensions);
// The file chosen in the open dialog starting at `initialPath`, its listing limited to
// `extensions` (no dot) when any are given; empty when the user cancels. `title` says what the
// file is for.
std::filesystem::path getOpenFilePath(const std::filesystem::path& initialPath,
                                      const std::vector<std::string>& extensions, const std::string& title = {});
// The folder chosen in the folder dialog, or an empty path when the user cancels; `title` says
// what the folder is for.
std::filesystem::path getFolderPath(const std::filesystem::path& startFolder, const std::string& title = {});

} // namespace ks::utils
