// Feeds arbitrary names to the reader of autosave names (any file may lie in the autosave
// folder): it must never throw or crash, a run it reads is a run id, the show it reads ends the
// name, and a name made of a stamp, a run and a show reads back as those.
#include "FuzzSupport.h"

#include "files/RunMarks.h"
#include "project/AutosaveName.h"

#include <cstdint>
#include <string>

using namespace ks;
using ks::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name(reinterpret_cast<const char*>(data), size);
    AutosaveNameParts parts;
    try {
        parts = splitAutosaveName(name);
        autosaveStampDate(name);
        autosaveStampTime(name);
    } catch (...) {
        check(false, "the reader keeps every failure to itself");
    }
    check(parts.run.empty() || isRunId(parts.run), "a run is a run id");
    check(name.size() >= parts.show.size() && name.compare(name.size() - parts.show.size(), parts.show.size(), parts.show) == 0,
          "the show ends the name");

    const std::string stamp = "Autosave-2024.03.07-09.05-02";
    const std::string run = "R1nAbc0042";
    const AutosaveNameParts made = splitAutosaveName(stamp + "." + run + "-" + name);
    check(made.run == run && made.show == name, "a name with a run reads back");
    const AutosaveNameParts repeated = splitAutosaveName(stamp + "." + run + ".12-" + name);
    check(repeated.run == run && repeated.show == name, "a repeated name reads back");
    const AutosaveNameParts older = splitAutosaveName(stamp + "-" + name);
    check(older.run.empty() && older.show == name, "an older name reads back");
    return 0;
}
