/*
 * Writes the bytes passing through one port into a log file, which the constructor opens if a
 * process-wide switch is on. When the switch is off or the file cannot be made, `file` stays null
 * and the record calls return at once. Neighbouring transfers in one direction share a header, and
 * a change of direction opens a new block. The mutex covers the switch and the file's creation,
 * not the recording, so calls on one sniffer must not overlap.
 */
#include "comm/SerialSniffer.h"

#include "utils/Time.h"

#include <ctime>
#include <mutex>

namespace ks {
namespace {

struct Recording {
    std::mutex mutex;
    bool on = false;
    std::filesystem::path appDataDir;
};

Recording& recording()
{
    static Recording r;
    return r;
}

std::string fileNameNow()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[64];
    size_t n = std::strftime(text, sizeof text, "%F %T", &tm);
    std::string name(text, n);
    // Colons are not accepted in file names everywhere, so 13:45:10 becomes 13.45.10.
    for (char& c : name)
        if (c == ':')
            c = '.';
    return name + ".log";
}

} // namespace

void SerialSniffer::setRecording(bool on, const std::filesystem::path& appDataDir)
{
    std::lock_guard lock(recording().mutex);
    recording().on = on;
    recording().appDataDir = appDataDir;
}

SerialSniffer::SerialSniffer()
{
    auto& r = recording();
    // Also makes the exists-then-create step atomic for ports set up at the same moment.
    std::lock_guard lock(r.mutex);
    if (!r.on)
        return;
    std::error_code ec;
    std::filesystem::path folder = r.appDataDir / "serialSniffer";
    std::filesystem::create_directories(folder, ec);
    // An existing folder is no error for create_directories; this check makes sure that the path
    // really is a folder.
    if (ec || !std::filesystem::is_directory(folder, ec))
        return;
    std::filesystem::path path = folder / fileNameNow();
    // A second port set up within the same second records nothing rather than mixing files.
    if (std::filesystem::exists(path, ec) || ec)
        return;
    auto out = std::make_shared<std::ofstream>(path, std::ios::binary);
    if (!out->is_open())
        return;
    *out << "create sniffer\n";
    out->flush();
    file = out;
}

SerialSniffer::~SerialSniffer()
{
    if (!file)
        return;
    *file << "close sniffer\n";
    file->close();
}

void SerialSniffer::header(const char* opening, const char* closing)
{
    *file << "\n";
    // Pushes the finished block out first, so it is on file before the next one begins.
    file->flush();
    *file << opening << utils::getTimeText() << closing << "\n";
    file->flush();
}

void SerialSniffer::recordWrite(const std::string& data)
{
    if (!file)
        return;
    lastWasRead = false;
    if (!lastWasWrite) {
        lastWasWrite = true;
        header(">>> ", " write>>>");
    }
    // Written raw, without a flush: the bytes may stay in the stream's buffer until the next
    // header or the close.
    file->write(data.data(), std::streamsize(data.size()));
}

void SerialSniffer::recordRead(const std::string& data)
{
    if (!file)
        return;
    lastWasWrite = false;
    if (!lastWasRead) {
        lastWasRead = true;
        header("<<< ", " <<<read");
    }
    file->write(data.data(), std::streamsize(data.size()));
}

} // namespace ks
