#pragma once
// The sentence that refuses a file for what it is: shows, music and video share it, and so do the
// readers that have no other use for the project's path helpers. Any thread.
#include <filesystem>
#include <string>

namespace ks::utils {

// A file's name as the user may read it in a message: ASCII, control characters as "?", and not
// endless.
std::string shownFileName(const std::string& name);

// Why the path cannot be opened as `what` ("a show", "music", "a video") when something other
// than a regular file is there (a FIFO, a device, a socket, a folder), in one sentence that names
// the file; empty for a regular file, for nothing there and for a file that cannot be opened (its
// reader says why). Judged on the opened file without waiting.
std::string notRegularFileProblem(const std::filesystem::path& file, const std::string& what);

} // namespace ks::utils
