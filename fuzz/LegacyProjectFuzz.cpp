// Feeds arbitrary text to the reader of the older project file ("zpp"): it must never throw or
// crash, and what it keeps is consistent with where it stopped.
#include "FuzzSupport.h"

#include "project/LegacyDocument.h"

#include <cstdint>
#include <string>

using namespace ks;
using ks::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LegacyDocument d;
    try {
        d = readLegacyDocument(std::string(reinterpret_cast<const char*>(data), size));
    } catch (...) {
        check(false, "the reader keeps every failure in its record");
    }
    check(!d.devType || d.buff, "the prop model is read after the pictures");
    check(!d.hasCompo || d.devType, "the elements are read after the prop model");
    check(d.elements.empty() || d.hasCompo, "elements only from \"compo\"");
    check(!d.error || (!d.timeActive && !d.rangeError), "the play range is read only after a whole first block");
    check(d.timeActive.has_value() == d.timeActiveStart.has_value(), "both ends of the play range or neither");
    check(d.soundLoaded.value_or(false) || (d.music.empty() && !d.musicError), "music is read only with sound loaded");
    return 0;
}
