#pragma once
// A small entry every project archive carries beside its document: when the show was taken for
// this save (wall clock), the run that wrote it, and, for an autosave, the file the show came
// from. The restore offer at start takes only autosaves of runs that have ended, and compares one
// with the last save of its own show; a restored show saves back into its own file. Archives
// without the entry (older ones) read as having none. Any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ks {

struct SaveNote {
    // Milliseconds since the epoch when the show was copied for the save.
    int64_t takenMs = 0;
    // An autosave's show file as the user knows it; empty for a show never saved and for other
    // archives.
    std::string source;
    // The id of the run that wrote the archive, a save or an autosave (files/RunMarks.h); empty
    // for older archives.
    std::string run;
};

inline const char* const saveNoteEntry = "save.json";

// Wall-clock milliseconds now, as `takenMs` holds them.
int64_t saveNoteNow();
std::string saveNoteText(const SaveNote& note);
// The note in `text`, or none when the text is not one (any text may come in an archive).
std::optional<SaveNote> parseSaveNote(const std::string& text);
// The note of the archive at `archive`; none when it cannot be read or holds none.
std::optional<SaveNote> readSaveNote(const std::filesystem::path& archive);
// The file a note's "source" names, when it may become the show's file: an absolute path, in a
// folder reached without links, to a show file (".ksp", or the older ".zpp", which Save never
// writes but asks for a new name) that is a regular file (not a link) this application reads as
// a show (a project archive, an older project), or that is missing (a show not saved there yet).
// Empty for anything else, which the note then does not count for.
std::filesystem::path usableNoteSource(const SaveNote& note);
// When the archive's show was last saved: its note's time, else the file's own time; none when
// the file is not there or the time is later than now (it cannot be told).
std::optional<int64_t> lastSavedMs(const std::filesystem::path& archive);
// A wall-clock time in milliseconds that has not come yet: a note's time that says nothing.
bool isLaterThanNow(int64_t ms);

} // namespace ks
