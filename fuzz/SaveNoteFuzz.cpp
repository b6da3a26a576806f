// Feeds arbitrary text to the reader of the note a project archive carries beside its document:
// it must never throw or crash, and a note it keeps writes back to the same note. Its source is
// judged as a file Save may write (a look at the file system, nothing written).
#include "FuzzSupport.h"

#include "project/SaveNote.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

using namespace ks;
using ks::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<SaveNote> note;
    try {
        note = parseSaveNote(std::string(reinterpret_cast<const char*>(data), size));
    } catch (...) {
        check(false, "the reader keeps every failure to itself");
    }
    if (!note)
        return 0;
    const std::optional<SaveNote> again = parseSaveNote(saveNoteText(*note));
    check(again.has_value(), "a kept note writes as a note");
    check(again && again->takenMs == note->takenMs && again->source == note->source && again->run == note->run,
          "and reads back the same");
    try {
        const std::filesystem::path usable = usableNoteSource(*note);
        check(usable.empty() ||
                  (usable.is_absolute() && (usable.extension() == ".ksp" || usable.extension() == ".zpp")),
              "only an absolute show file is taken");
    } catch (...) {
        check(false, "judging the source keeps every failure to itself");
    }
    return 0;
}
