#pragma once
// The name of an autosave: "Autosave-%Y.%m.%d-%H.%M-%S" (28 characters), then "." and the id of
// the run that took it, for a run's second or later autosave of one show in one second "." and
// its number, then "-" and the file name of its show. Older autosaves have "-" in place of the
// run part ("Autosave-%Y.%m.%d-%H.%M-%S-", 29 characters) and carry their run, if any, in their
// save note only. A show whose file name would make the name too long has it shortened (see
// fitAutosaveShowName). Any name may lie in the folder: these read it without trusting it. Any
// thread.
#include <cstddef>
#include <string>

namespace ks {

struct AutosaveNameParts {
    // Empty for an older name.
    std::string run;
    // Empty when the name is too short to hold one.
    std::string show;
};

// The longest autosave name made, in bytes: a file name has at most 255 (NAME_MAX), and the
// save's temporary beside it adds ".tmp", a process id and a counter (at most 32 more).
constexpr std::size_t maxAutosaveNameBytes = 223;

// The name begins with a whole stamp, "Autosave-" and the time's digits, followed by "-" or ".":
// a show of the user's whose own name begins "Autosave-" is no autosave.
bool isAutosaveFileName(const std::string& name);
// The show's file name as it goes into an autosave name that has `room` bytes left for it: as it
// is when it fits, else its stem cut (never inside a UTF-8 sequence) and marked with "~" before
// its extension ("a very lo~.ksp").
std::string fitAutosaveShowName(const std::string& show, std::size_t room);
// `show` (from an autosave's name) may be the shortened form of `full`.
bool isShortenedShowName(const std::string& show, const std::string& full);
// The run and the show of a name (or stem) that begins with "Autosave-".
AutosaveNameParts splitAutosaveName(const std::string& name);
// The stamp's date "YYYY.MM.DD" and time "HH:MM:SS" of a name at least as long as the stamp;
// empty otherwise.
std::string autosaveStampDate(const std::string& name);
std::string autosaveStampTime(const std::string& name);

} // namespace ks
