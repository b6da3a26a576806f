#pragma once
// Process-wide log: console plus an optional dated file logger, over spdlog.
// A statement streams its pieces: KS_LOG_I("opened " << path << " in " << ms << " ms");
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

namespace ks::fw::log {

enum class Level { Verbose = 0, Debug = 1, Info = 2, Warning = 3, Error = 4, Fatal = 5 };

struct Location {
    const char* function;
    const char* file;
    int line;
};

// Writes one entry to every logger; never throws.
void write(Level level, const Location& where, const std::string& text);

// Adds a file logger writing into `folder`, its name from the strftime `pattern` evaluated in
// local time when created and again whenever a write falls on another calendar day.
void addDatedFileLogger(const std::filesystem::path& folder, const std::string& pattern, bool append);
// Removes every file logger (tests).
void removeFileLoggers();
// The file the dated logger writes now (empty before its first write or without one).
std::filesystem::path currentLogFile();

// Nine-character level label used in log lines: "|info   |".
const char* levelLabel(Level level);

// Test seam: the wall clock used for file names and line stamps.
using Clock = std::function<std::time_t()>;
void setClock(Clock clock);

} // namespace ks::fw::log

#define KS_LOG_AT(level, pieces)                                                                   \
    do {                                                                                           \
        std::ostringstream ks_log_stream_;                                                         \
        ks_log_stream_ << pieces;                                                                  \
        ::ks::fw::log::write(level, {__PRETTY_FUNCTION__, __FILE__, __LINE__}, ks_log_stream_.str()); \
    } while (0)

#define KS_LOG_I(pieces) KS_LOG_AT(::ks::fw::log::Level::Info, pieces)
#define KS_LOG_W(pieces) KS_LOG_AT(::ks::fw::log::Level::Warning, pieces)
#define KS_LOG_E(pieces) KS_LOG_AT(::ks::fw::log::Level::Error, pieces)
