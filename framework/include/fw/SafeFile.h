#pragma once
// Every file the application writes goes through here: the data goes to a temporary file
// beside the target, which is then renamed over it, so a crash never leaves a half-written file.
// The data reaches the disk before the rename and the rename before the call returns. Each call
// has its own temporary, so threads writing the same file never mix their data: the last
// rename wins.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace ks::fw {

// A write's temporary is named "<file name>.tmp<pid>-<n>" and locked (flock) by the writing
// process until it is renamed or removed; one that nobody holds locked was left by a process
// killed while it wrote.

// False when any step failed; the target is then as it was, and `error` (when given) says why:
// the system's error of the step that failed.
bool writeFileSafely(const std::filesystem::path& file, std::string_view data, std::error_code* error = nullptr);
// The same for a file that must not replace anything: the name is taken only when no file has
// it, at the moment it is taken (also against another process); otherwise false with
// std::errc::file_exists and nothing changed. Readers never see the file half-written.
bool createFileSafely(const std::filesystem::path& file, std::string_view data, std::error_code* error = nullptr);
// The same for a whole file: `source` is copied in pieces into the temporary, so a large
// archive never has to fit in memory.
bool copyFileSafely(const std::filesystem::path& source, const std::filesystem::path& file,
                    std::error_code* error = nullptr);

// The file name a temporary of that form was written for; empty for any other name.
std::string safeWriteTarget(const std::string& temporaryName);
// Removes the temporary when no process holds its lock. False when it is in use, is not a
// regular file, or cannot be removed.
bool removeUnlockedTemporary(const std::filesystem::path& temporary);

} // namespace ks::fw
