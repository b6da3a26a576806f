#pragma once
// The name of an autosave: "Autosave-%Y.%m.%d-%H.%M-%S" (28 characters), then "." and the id of
// the run that took it, for a run's second or later autosave of one show in one second "." and
// its number, then "-" and the file name of its show. Older autosaves have "-" in place of the
// run part ("Autosave-%Y.%m.%d-%H.%M-%S-", 29 characters) and carry their run, if any, in their
// save note only. Any name may lie in the folder: these read it without trusting it. Any thread.
#include <string>

namespace ks {

struct AutosaveNameParts {
    // Empty for an older name.
    std::string run;
    // Empty when the name is too short to hold one.
    std::string show;
};

// The name begins with "Autosave-".
bool isAutosaveFileName(const std::string& name);
// The run and the show of a name (or stem) that begins with "Autosave-".
AutosaveNameParts splitAutosaveName(const std::string& name);
// The stamp's date "YYYY.MM.DD" and time "HH:MM:SS" of a name at least as long as the stamp;
// empty otherwise.
std::string autosaveStampDate(const std::string& name);
std::string autosaveStampTime(const std::string& name);

} // namespace ks
