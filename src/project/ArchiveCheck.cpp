/*
 * Decides whether a project archive can be opened, working in memory and unpacking nothing.
 * checkProjectArchive goes from cheap checks to costly ones: the zip's list, the entry names, the
 * document's declared size, its parsing, and last its records. The first failure ends the check
 * with a sentence in `problem`. Damage that still leaves part of the show readable goes to
 * `readStop` instead, and the parsed document and records travel in the result.
 */
#include "project/ArchiveCheck.h"

#include "core/Constants.h"
#include "files/FileRefusal.h"
#include "utils/Text.h"

#include "fw/Log.h"
#include "fw/RegularFile.h"
#include "zip/ZipReader.h"

#include <cctype>
#include <cerrno>
#include <limits>
#include <regex>
#include <set>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace ks {
namespace {

// Zip archives begin with a local entry or, without entries, with the end record.
bool beginsLikeZip(const fs::path& file)
{
    std::uintmax_t size = 0;
    fw::ReadOutcome outcome = fw::ReadOutcome::Read;
    std::string error;
    // The largest limit is passed because four bytes are read, however large the file is.
    const int fd = fw::openRegularFile(file, std::numeric_limits<std::uintmax_t>::max(), size, outcome, error);
    if (fd < 0)
        return false;
    char magic[4] = {};
    ssize_t got = 0;
    do {
        // A signal may interrupt the read before it gets a byte, so it is repeated. A file shorter
        // than four bytes gives a smaller count and does not pass as a zip.
        got = ::read(fd, magic, sizeof magic);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    return got == sizeof magic && magic[0] == 'P' && magic[1] == 'K' &&
           ((magic[2] == 3 && magic[3] == 4) || (magic[2] == 5 && magic[3] == 6));
}

// "Line 3, Column 7" out of the reader's message, as the user counts them.
std::string parsePosition(const std::string& message)
{
    static const std::regex position("Line ([0-9]+), Column ([0-9]+)");
    std::smatch match;
    if (std::regex_search(message, match, position))
        return "line " + match[1].str() + ", column " + match[2].str();
    // With no position in the message the caller ends its sentence after "cannot be read".
    return {};
}

std::string whatOf(const std::exception_ptr& error)
{
    // An exception_ptr shows its content only by being thrown again. The pointer must not be null,
    // so callers test it first.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// The reading would end before a single track group reached the show.
std::exception_ptr nothingReadable(const DocumentRecords& records)
{
    // A broken picture list counts before the tracks, in both document forms.
    if (records.images.error)
        return records.images.error;
    // An empty list without an error returns null here: a show with no groups is no damage.
    if (records.formatVersion > 4 && records.groups.items.empty())
        return records.groups.error;
    if (records.formatVersion <= 4 && records.olderTracks.items.empty())
        return records.olderTracks.error;
    return nullptr;
}

} // namespace

bool isEscapingEntryName(const std::string& name)
{
    if (name.empty())
        return false;
    if (name.front() == '/' || name.front() == '\\')
        return true;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return true;
    size_t start = 0;
    // Walks the parts between separators. "images/../x" gives "images" (start 0, length 6), then
    // ".." (start 7, length 2) and is refused; "..a" has length 3 and passes. After a trailing
    // separator start equals the size, which compare still accepts.
    while (start <= name.size()) {
        const size_t end = name.find_first_of("/\\", start);
        const size_t length = (end == std::string::npos ? name.size() : end) - start;
        if (name.compare(start, length, "..") == 0 && length == 2)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

ArchiveCheck checkProjectArchive(const fs::path& archive, bool needShow)
{
    ArchiveCheck check;
    const std::string file = "\"" + utils::shownFileName(archive.filename().string()) + "\"";
    const std::string damaged = file + " is damaged or incomplete.";
    // Returns a copy of the result as filled so far. After a late refusal it may hold a document
    // too, so callers must go by ok(). The log gets the full path, the sentence just the file
    // name.
    auto refuse = [&check, &archive](std::string problem) {
        KS_LOG_E("Project archive refused: " << archive.string() << ": " << problem);
        check.problem = std::move(problem);
        return check;
    };

    ZipReader zip;
    if (!zip.open(archive.string())) {
        if (zip.notRegularFile())
            return refuse(utils::notRegularFileProblem(archive, showKind));
        return refuse(beginsLikeZip(archive) ? damaged : file + " is not a project archive.");
    }
    if (!zip.listComplete())
        return refuse(damaged);
    // One set serves both lists, so a name among the files and again among the folders counts as
    // twice.
    std::set<std::string> names;
    for (const auto* list : {&zip.files(), &zip.folders()}) {
        for (const std::string& name : *list) {
            if (isEscapingEntryName(name))
                return refuse(file + " is damaged: its entry \"" + utils::shownFileName(name) +
                              "\" lies outside the project.");
            if (!names.insert(name).second)
                return refuse(file + " is damaged: it holds the entry \"" + utils::shownFileName(name) + "\" twice.");
        }
    }
    if (!zip.openEntry(projectFileName.c_str()))
        return refuse(file + " holds no project document.");
    const std::uint64_t declared = zip.entrySize64();
    // Exactly 256 MB still passes. The shift by 20 turns bytes into whole MB, rounded down:
    // 314572800 is shown as 300.
    if (declared > maxDocumentBytes)
        return refuse("The project document in " + file + " is too large to open (" + std::to_string(declared >> 20)
                      + " MB; a project document has at most " + std::to_string(maxDocumentBytes >> 20) + " MB).");
    std::ostringstream text;
    zip.readEntry(text);
    if (zip.readFailed())
        return refuse(damaged);
    zip.close();

    try {
        // Taking the text out of the moved stream spares a second copy of a document that may be
        // large.
        check.document = fw::JsonTree::parse(std::move(text).str());
    } catch (const fw::JsonTree::ExcParse& e) {
        const std::string at = parsePosition(e.what());
        return refuse("The project document in " + file + " cannot be read"
                      + (at.empty() ? std::string(".") : " at " + at + "."));
    }
    if (!check.document.isObject())
        return refuse("The project document in " + file + " holds no project.");
    check.records = readDocumentRecords(check.document);
    // Without needShow the error is null, so an import gets past both tests whatever the track
    // groups hold.
    if (const std::exception_ptr error = needShow ? nothingReadable(check.records) : nullptr)
        return refuse("The project document in " + file + " is damaged: " + utils::shownFileName(whatOf(error)) + ".");
    if (const std::exception_ptr stop = needShow ? readingStop(check.records) : nullptr) {
        check.readStop = "The project document in " + file + " is damaged: " + utils::shownFileName(whatOf(stop)) + ".";
        KS_LOG_W("Project archive reads in part: " << archive.string() << ": " << whatOf(stop));
    }
    return check;
}

} // namespace ks
