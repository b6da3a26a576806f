// Feeds arbitrary bytes to the reader of the note in a run's mark (a file any process may have
// left): it must never throw or crash, and a note it reads writes back as a note that reads the
// same.
#include "FuzzSupport.h"

#include "files/UnsavedWorkNote.h"

#include <cstdint>
#include <optional>
#include <string>

using namespace ks;
using ks::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<UnsavedWork> work;
    try {
        work = parseUnsavedWorkNote(std::string(reinterpret_cast<const char*>(data), size));
    } catch (...) {
        check(false, "the reader keeps every failure to itself");
    }
    if (!work)
        return 0;
    check(work->since.find('\n') == std::string::npos, "the time is one line");
    const std::optional<UnsavedWork> again = parseUnsavedWorkNote(unsavedWorkNoteText(*work));
    check(again && again->show == work->show && again->since == work->since, "a note read writes back the same");
    return 0;
}
