/*
 * Tells file types by extension, finds free names for copies, orders file lists, checks text
 * before it becomes a path and logs a folder's entries. Letter case is converted for ASCII only,
 * so the bytes of other UTF-8 letters stay as they are. The free-name search and the listing take
 * file system errors as error codes, so an unreadable path ends them instead of throwing.
 */
#include "files/PathUtils.h"

#include <regex>

#include "files/FileUtils.h"

#include "fw/Image.h"
#include "fw/Log.h"
#include "utils/Text.h"

#include "MediaFiles.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace ks::utils {

namespace {

// Continues a log message on an indented line.
const char* const logLineBreak = " \n|       | ";

std::string upperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string twoDigits(int n)
{
    return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

// A dangling link counts as taken; a path whose state cannot be read counts as free, so the
// search always ends (the caller's write then reports the real problem).
bool isTaken(const fs::path& path)
{
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(path, ec).type();
    return type != fs::file_type::not_found && type != fs::file_type::none;
}

} // namespace

bool hasExtension(const fs::path& path, const std::string& extension)
{
    return path.has_extension() && path.extension().string() == "." + extension;
}

bool hasAnyExtension(const fs::path& path, const std::vector<std::string>& extensions)
{
    if (path.empty() || !path.has_filename() || !path.has_extension())
        return false;
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return std::any_of(extensions.begin(), extensions.end(), [&](const std::string& e) { return ext == "." + e; });
}

bool isImageFile(const fs::path& path)
{
    return hasAnyExtension(path, fw::loadableImageExtensions());
}

bool isAudioFile(const fs::path& path)
{
    return hasAnyExtension(path, MediaFiles::getAudioExtensions());
}

bool isVideoFile(const fs::path& path)
{
    return hasAnyExtension(path, MediaFiles::getVideoExtensions());
}

fs::path uniqueFileName(const fs::path& path)
{
    const fs::path folder = path.parent_path();
    // Only the last extension is split off: "a.tar.gz" gets the copy name "a.tar - 01.gz".
    const std::string stem = path.stem().string();
    const std::string ext = path.extension().string();

    fs::path candidate = folder / (stem + " - 01" + ext);
    const bool numbered = hasNumberSuffix(stem);
    const bool firstTaken = isTaken(candidate);
    if (!numbered && !firstTaken)
        return candidate;

    // A numbered stem counts on from its own number's place; otherwise " - NN" is appended.
    std::string base = firstTaken ? stem + " - " : stem.substr(0, stem.size() - 2);
    // For "photo - 07.png", when its stem counts as numbered and "photo - 07 - 01.png" is free,
    // the base is "photo - " and the search starts at "photo - 01.png", so gaps are filled. When
    // the first candidate is taken, 01 is known to be used and counting starts at 02.
    int n = firstTaken ? 2 : 1;
    for (;;) {
        candidate = folder / (base + twoDigits(n) + ext);
        if (!isTaken(candidate))
            return candidate;
        // Two digits end at 99, so the base must grow here; otherwise the same hundred names would
        // be tried again forever.
        if (++n == 100) {
            base += " - 99";
            n = 0;
        }
    }
}

bool comparePaths(const fs::path& a, const fs::path& b)
{
    // std::string compares bytes as unsigned values.
    return upperAscii(a.filename().string()) < upperAscii(b.filename().string());
}

void sortPaths(std::vector<fs::path>& paths)
{
    // Names that differ only in ASCII case compare equal, and std::sort leaves their order among
    // themselves unspecified.
    std::sort(paths.begin(), paths.end(), comparePaths);
}

bool isLogFileName(const std::string& name)
{
    // Built once, on the first call. The whole name must match, but digits are only counted: month
    // 99 passes.
    static const std::regex re(R"(choreon\.\d{4}\.\d{2}\.\d{2}-\d{2}\.\d{2}-\d{2}\.log)", std::regex::icase);
    return std::regex_match(name, re);
}

// A system call would stop at the NUL, so "a.ksp" followed by a NUL and more text would name
// "a.ksp".
fs::path toPath(const std::string& text)
{
    // No file name holds a NUL.
    return text.find('\0') == std::string::npos && utils::isValidUtf8(text) ? fs::path(text) : fs::path();
}

void logDirList(const fs::path& folder)
{
    KS_LOG_I(":" << logLineBreak << "dir list: " << folder.string());
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;
    std::string text = "files: ";
    text += logLineBreak;
    bool any = false;
    // Only direct entries are listed; a read error ends the loop, and what was gathered until then
    // is still logged.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        text += it->path().string() + logLineBreak;
        any = true;
    }
    if (any)
        KS_LOG_I(text);
}

} // namespace ks::utils
