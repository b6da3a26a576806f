/*
 * Words the refusal of a path that leads to something other than a regular file. The path is
 * opened through fw and closed again at once; only a NotRegular outcome produces text, and the
 * name in it goes through shownFileName first.
 */
#include "files/FileRefusal.h"

#include "fw/RegularFile.h"
#include "utils/Text.h"

#include <cstdint>
#include <limits>

#include <unistd.h>

namespace fs = std::filesystem;

namespace ks::utils {

std::string shownFileName(const std::string& name)
{
    constexpr size_t longest = 60;
    std::string text = replaceNonAscii(name, '?');
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    // A name of 61 characters is cut to 60 and becomes 63 with the dots.
    return text.size() > longest ? text.substr(0, longest) + "..." : text;
}

std::string notRegularFileProblem(const fs::path& file, const std::string& what)
{
    std::uintmax_t size = 0;
    fw::ReadOutcome outcome = fw::ReadOutcome::Read;
    std::string error;
    const int fd = fw::openRegularFile(file, std::numeric_limits<std::uintmax_t>::max(), size, outcome, error);
    if (fd >= 0)
        ::close(fd);
    if (fd >= 0 || outcome != fw::ReadOutcome::NotRegular)
        return {};
    return "\"" + shownFileName(file.filename().string()) + "\" is " + error + ": only a regular file can be opened as " +
           what + ".";
}

} // namespace ks::utils
