/*
 * Sends log entries through one shared spdlog logger to standard error and to dated files that can
 * be added and removed while running. write() holds stateMutex while the logger hands the entry to
 * its sinks; a file sink then locks its own mutex and asks now() for the time under clockMutex.
 * Locks are taken in that order, so a clock function that logs or calls setClock() would deadlock.
 * The logger's level is info, so Verbose and Debug entries are dropped before they reach a sink.
 */
#include "fw/Log.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <vector>

namespace ks::fw::log {
namespace {

std::mutex clockMutex;
Clock clockFn;

std::time_t now()
{
    std::lock_guard lock(clockMutex);
    return clockFn ? clockFn() : std::time(nullptr);
}

std::tm localTime(std::time_t t)
{
    // localtime_r fills the caller's own struct; std::localtime would share one static buffer
    // between threads.
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string formatTime(const char* pattern, std::time_t t)
{
    std::tm tm = localTime(t);
    char buf[256];
    // strftime returns 0 when the text does not fit in the buffer, which gives an empty string.
    size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
    return std::string(buf, n);
}

spdlog::level::level_enum toSpd(Level level)
{
    switch (level) {
    case Level::Verbose: return spdlog::level::trace;
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warning: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
    case Level::Fatal: return spdlog::level::critical;
    }
    return spdlog::level::info;
}

Level fromSpd(spdlog::level::level_enum level)
{
    switch (level) {
    case spdlog::level::trace: return Level::Verbose;
    case spdlog::level::debug: return Level::Debug;
    case spdlog::level::warn: return Level::Warning;
    case spdlog::level::err: return Level::Error;
    case spdlog::level::critical: return Level::Fatal;
    default: return Level::Info;
    }
}

// The part of a line that console and file share, such as "load[42] text". The payload carries its
// length and need not end in NUL, so it is appended by size.
std::string entryBody(const spdlog::details::log_msg& msg)
{
    std::string line;
    line += msg.source.funcname ? msg.source.funcname : "";
    line += "[" + std::to_string(msg.source.line) + "] ";
    line.append(msg.payload.data(), msg.payload.size());
    return line;
}

class ConsoleSink : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        std::cerr << levelLabel(fromSpd(msg.level)) << ' ' << entryBody(msg) << '\n';
    }
    void flush_() override { std::cerr.flush(); }
};

// One file per start, and a new one when a write falls on another local calendar day.
class DatedFileSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    DatedFileSink(std::filesystem::path folder, std::string pattern, bool append)
        : folder_(std::move(folder)), pattern_(std::move(pattern)), append_(append)
    {
        // Only the name is fixed here; the file is opened by the first entry, so a sink that gets
        // none leaves no file behind.
        std::time_t t = now();
        name_ = formatTime(pattern_.c_str(), t);
        day_ = dayOf(t);
    }

    // Path of the open file, or an empty path until an entry has opened one. The lock is the one
    // base_sink holds around sink_it_, so the name cannot change during the read.
    std::filesystem::path current()
    {
        std::lock_guard lock(mutex_);
        return out_.is_open() ? folder_ / name_ : std::filesystem::path();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        std::time_t t = now();
        if (dayOf(t) != day_) {
            day_ = dayOf(t);
            std::string name = formatTime(pattern_.c_str(), t);
            // A pattern without a date gives the same name on the next day. The file then stays
            // open, as reopening it without append_ would erase it.
            if (name != name_) {
                out_.close();
                name_ = name;
            }
        }
        if (!out_.is_open()) {
            std::error_code ec;
            std::filesystem::create_directories(folder_, ec);
            out_.open(folder_ / name_, append_ ? std::ios::app : std::ios::trunc);
            // The entry is lost for this file only, and the next one tries to open it again.
            if (!out_.is_open())
                return;
        }
        out_ << levelLabel(fromSpd(msg.level)) << ' ' << formatTime("%Y-%m-%d.%X", t) << ' '
             << entryBody(msg) << '\n';
        out_.flush();
    }
    void flush_() override { out_.flush(); }

private:
    // One number per local calendar day: 1 March 2024 has tm_year 124 and tm_yday 60, giving
    // 124060. Since tm_yday stays below 1000, two years cannot overlap.
    static long dayOf(std::time_t t)
    {
        std::tm tm = localTime(t);
        return tm.tm_year * 1000L + tm.tm_yday;
    }

    std::filesystem::path folder_;
    std::string pattern_;
    bool append_;
    std::string name_;
    long day_ = 0;
    std::ofstream out_;
};

// File sinks are held twice: in the logger, which delivers to them, and in fileSinks, which keeps
// their real type for current() and tells them from the console sink on removal.
struct State {
    std::shared_ptr<spdlog::logger> logger;
    std::vector<std::shared_ptr<DatedFileSink>> fileSinks;
};

State& state()
{
    static State s = [] {
        State st;
        st.logger = std::make_shared<spdlog::logger>("ks", std::make_shared<ConsoleSink>());
        st.logger->set_level(spdlog::level::info);
        st.logger->flush_on(spdlog::level::info);
        return st;
    }();
    return s;
}

// Guards state() and the logger's sink list, which spdlog does not lock itself: a sink added or
// removed during a write would otherwise change the list while it is being walked.
std::mutex stateMutex;

} // namespace

const char* levelLabel(Level level)
{
    switch (level) {
    case Level::Verbose: return "|verbose|";
    case Level::Debug: return "|debug  |";
    case Level::Info: return "|info   |";
    case Level::Warning: return "|warning|";
    case Level::Error: return "|error  |";
    case Level::Fatal: return "|fatal  |";
    }
    return "|info   |";
}

void write(Level level, const Location& where, const std::string& text)
{
    try {
        std::lock_guard lock(stateMutex);
        // The text is passed as an argument to "{}", so braces inside it are not read as format
        // fields.
        state().logger->log(spdlog::source_loc{where.file, where.line, where.function}, toSpd(level), "{}", text);
    } catch (...) {
        // Logging never fails from the caller's point of view.
    }
}

void addDatedFileLogger(const std::filesystem::path& folder, const std::string& pattern, bool append)
{
    std::lock_guard lock(stateMutex);
    auto sink = std::make_shared<DatedFileSink>(folder, pattern, append);
    state().fileSinks.push_back(sink);
    state().logger->sinks().push_back(sink);
}

void removeFileLoggers()
{
    std::lock_guard lock(stateMutex);
    auto& sinks = state().logger->sinks();
    for (auto& fs : state().fileSinks)
        std::erase(sinks, std::static_pointer_cast<spdlog::sinks::sink>(fs));
    // Drops the last references, which closes the files.
    state().fileSinks.clear();
}

// Asks the file sink added last; the path is empty when there is none or when it has not written
// yet.
std::filesystem::path currentLogFile()
{
    std::lock_guard lock(stateMutex);
    return state().fileSinks.empty() ? std::filesystem::path() : state().fileSinks.back()->current();
}

void setClock(Clock clock)
{
    std::lock_guard lock(clockMutex);
    clockFn = std::move(clock);
}

} // namespace ks::fw::log
