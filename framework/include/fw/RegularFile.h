#pragma once
// Reading a whole file that the application expects to be an ordinary file. Anything else at the
// path (a FIFO, a device, a socket, a folder) is refused without waiting: opening a FIFO for
// reading would block until some other program writes to it.
#include <filesystem>
#include <string>

namespace ks::fw {

enum class ReadOutcome {
    Read,       // `text` holds the whole file
    Missing,    // nothing at the path
    NotRegular, // something other than a regular file is there
    Failed,     // it could not be opened or read
};

// `text` is left empty unless the outcome is Read; `error` says why for the other outcomes.
ReadOutcome readRegularFile(const std::filesystem::path& file, std::string& text, std::string& error);

} // namespace ks::fw
