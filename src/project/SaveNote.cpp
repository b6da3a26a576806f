#include "project/SaveNote.h"

#include "core/Constants.h"
#include "project/LegacyDocument.h"
#include "utils/Text.h"

#include "fw/JsonTree.h"
#include "fw/RegularFile.h"
#include "zip/ZipReader.h"

#include <chrono>
#include <sstream>

namespace fs = std::filesystem;

namespace ks {

namespace {

// A note is a few dozen bytes: anything much larger is not one.
constexpr unsigned kMostNoteBytes = 64 * 1024;

// The largest older project file taken for a show: its elements are a few dozen bytes each.
constexpr std::uintmax_t kMostOlderProjectBytes = 64 * 1024 * 1024;

int64_t toMs(std::chrono::system_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// A project archive: a zip archive that holds the project document. Whether its show reads whole
// is not asked: a damaged show file is still the show's file.
bool isProjectArchive(const fs::path& file)
{
    ZipReader zip;
    return zip.open(file.string()) && zip.openEntry("project.ks3");
}

// An older project file from which the open makes a show.
bool isOlderProjectFile(const fs::path& file)
{
    std::string text;
    std::string error;
    if (fw::readRegularFile(file, text, error, kMostOlderProjectBytes) != fw::ReadOutcome::Read)
        return false;
    const LegacyDocument document = readLegacyDocument(text);
    return document.soundLoaded && document.buff && document.devType;
}

// The path as written, with no "." or ".." and no folder reached through a link: the note comes
// from outside, and a link may lead anywhere.
bool reachedWithoutLinks(const fs::path& folder)
{
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    return !ec && fs::is_directory(real, ec) && real / "" == folder / "";
}

} // namespace

int64_t saveNoteNow()
{
    return toMs(std::chrono::system_clock::now());
}

std::string saveNoteText(const SaveNote& note)
{
    fw::JsonTree tree = fw::JsonTree::makeObject();
    tree.addChild(fw::JsonTree("taken", static_cast<long long>(note.takenMs)));
    if (!note.source.empty())
        tree.addChild(fw::JsonTree("source", note.source));
    if (!note.run.empty())
        tree.addChild(fw::JsonTree("run", note.run));
    return tree.serialize();
}

std::optional<SaveNote> parseSaveNote(const std::string& text)
{
    try {
        const fw::JsonTree tree = fw::JsonTree::parse(text);
        if (!tree.isObject() || !tree.hasChild("taken"))
            return std::nullopt;
        const fw::JsonTree& taken = tree.getChild("taken");
        if (taken.getValueType() != fw::JsonTree::ValueType::Int && taken.getValueType() != fw::JsonTree::ValueType::UInt)
            return std::nullopt;
        SaveNote note;
        note.takenMs = taken.getValue<int64_t>();
        if (tree.hasChild("source")) {
            const fw::JsonTree& source = tree.getChild("source");
            if (source.getValueType() != fw::JsonTree::ValueType::String)
                return std::nullopt;
            note.source = source.getValue();
        }
        if (tree.hasChild("run")) {
            const fw::JsonTree& run = tree.getChild("run");
            if (run.getValueType() != fw::JsonTree::ValueType::String)
                return std::nullopt;
            note.run = run.getValue();
        }
        return note;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<SaveNote> readSaveNote(const fs::path& archive)
{
    ZipReader zip;
    if (!zip.open(archive.string()) || !zip.openEntry(saveNoteEntry) || zip.entrySize() > kMostNoteBytes)
        return std::nullopt;
    std::ostringstream out;
    zip.readEntry(out);
    if (zip.readFailed())
        return std::nullopt;
    return parseSaveNote(out.str());
}

fs::path usableNoteSource(const SaveNote& note)
{
    // A name that is not UTF-8, or holds a NUL, names no file the user chose.
    if (note.source.find('\0') != std::string::npos || !utils::isValidUtf8(note.source))
        return {};
    const fs::path source(note.source);
    const bool archive = source.extension().string() == "." + extOlderProject;
    const bool older = source.extension().string() == "." + extPixelProject;
    if (source.empty() || !source.is_absolute() || !source.has_filename() || (!archive && !older) ||
        !reachedWithoutLinks(source.parent_path()))
        return {};
    // Not a link either, and only a file this application reads as a show.
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(source, ec);
    if (fs::is_regular_file(status))
        return (archive ? isProjectArchive(source) : isOlderProjectFile(source)) ? source : fs::path();
    if (status.type() == fs::file_type::not_found)
        return source;
    return {};
}

std::optional<int64_t> lastSavedMs(const fs::path& archive)
{
    std::error_code ec;
    if (!fs::is_regular_file(archive, ec))
        return std::nullopt;
    std::optional<int64_t> saved;
    if (const auto note = readSaveNote(archive)) {
        saved = note->takenMs;
    } else {
        const auto written = fs::last_write_time(archive, ec);
        if (ec)
            return std::nullopt;
        saved = toMs(std::chrono::file_clock::to_sys(written));
    }
    return isLaterThanNow(*saved) ? std::nullopt : saved;
}

bool isLaterThanNow(int64_t ms)
{
    return ms > saveNoteNow();
}

} // namespace ks
