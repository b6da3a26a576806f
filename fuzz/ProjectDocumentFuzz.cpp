// Feeds arbitrary JSON text to the reader of the project document ("project.ks3" of an archive
// from outside): it must never throw or crash, whatever it breaks off on, and the same document
// written out and read again gives the same records.
#include "FuzzSupport.h"

#include "fw/JsonTree.h"
#include "project/DocumentRecords.h"

#include <cstdint>
#include <exception>
#include <string>

using namespace ks;
using ks::fuzz::check;

namespace {

// Errors are compared by presence alone, so two reads that break off with different errors at the
// same place still count as the same.
bool sameElements(const TrackRecord& a, const TrackRecord& b)
{
    // Equal sizes must be settled first: the loop runs over a's elements and uses the same index
    // in b.
    if (a.elements.size() != b.elements.size() || static_cast<bool>(a.error) != static_cast<bool>(b.error))
        return false;
    for (size_t i = 0; i < a.elements.size(); ++i) {
        const ElementRecord& x = a.elements[i];
        const ElementRecord& y = b.elements[i];
        if (x.type != y.type || x.imageId != y.imageId || x.period != y.period || x.ratio != y.ratio ||
            static_cast<bool>(x.error) != static_cast<bool>(y.error))
            return false;
    }
    return true;
}

// Compares counts before contents, so that every index taken from a below is valid in b. Apart
// from what sameElements looks at, errors are not compared here; the caller covers them by
// comparing where the reading stops.
bool sameRecords(const DocumentRecords& a, const DocumentRecords& b)
{
    if (a.formatVersion != b.formatVersion || a.total != b.total || a.images.items.size() != b.images.items.size() ||
        a.groups.items.size() != b.groups.items.size() || a.olderTracks.items.size() != b.olderTracks.items.size() ||
        a.filters.items.size() != b.filters.items.size() || a.markers.items != b.markers.items ||
        a.solution.start != b.solution.start || a.solution.end != b.solution.end)
        return false;
    for (size_t i = 0; i < a.images.items.size(); ++i)
        if (a.images.items[i].name != b.images.items[i].name || a.images.items[i].id != b.images.items[i].id)
            return false;
    for (size_t i = 0; i < a.groups.items.size(); ++i) {
        const GroupRecord& x = a.groups.items[i];
        const GroupRecord& y = b.groups.items[i];
        // Both numbers matter, because reading can end early: a group that lists 5 tracks and
        // breaks at the third has a trackCount of 5 but holds only 3 tracks.
        if (x.name != y.name || x.trackCount != y.trackCount || x.tracks.size() != y.tracks.size())
            return false;
        for (size_t j = 0; j < x.tracks.size(); ++j)
            if (!sameElements(x.tracks[j], y.tracks[j]))
                return false;
    }
    for (size_t i = 0; i < a.olderTracks.items.size(); ++i)
        if (!sameElements(a.olderTracks.items[i].track, b.olderTracks.items[i].track) ||
            a.olderTracks.items[i].name != b.olderTracks.items[i].name)
            return false;
    for (size_t i = 0; i < a.filters.items.size(); ++i)
        if (a.filters.items[i].name != b.filters.items[i].name || a.filters.items[i].ids != b.filters.items[i].ids)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fw::JsonTree root;
    try {
        root = fw::JsonTree::parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const fw::JsonTree::ExcParse&) {
        // Text that is no JSON never reaches the reader, so the run ends quietly. Any other
        // exception from the parser is not caught and counts as a crash.
        return 0;
    }
    DocumentRecords records;
    try {
        records = readDocumentRecords(root);
    } catch (...) {
        check(false, "the reader keeps every failure in its records");
    }
    check(records.total >= 0, "the item count is not negative");
    for (const GroupRecord& group : records.groups.items) {
        check(group.tracks.size() <= group.trackCount, "no more tracks read than listed");
        // The last track is left out because it may be the broken one: with 3 tracks, only 0 and 1
        // must be free of errors. Writing j + 1 on the left keeps an empty group from wrapping
        // size() - 1 around.
        for (size_t j = 0; j + 1 < group.tracks.size(); ++j)
            check(!group.tracks[j].error, "a group's tracks stop at the first broken one");
    }
    // Comparing the two flags with != demands exactly one of them: both together fail, and so does
    // neither.
    for (const auto& track : records.olderTracks.items)
        check(track.model.has_value() != static_cast<bool>(track.error), "an older track has its prop model or its error");

    std::exception_ptr stop;
    try {
        stop = readingStop(records);
    } catch (...) {
        check(false, "finding where the reading stops never throws");
    }
    // This holds one way only: a stop without a marker error is fine, since another part may have
    // broken off.
    check(!records.markers.error || stop, "a document whose markers break off never reads whole");

    // The JSON tree is written out, not the records, so a value that changes in serialize or parse
    // shows up as a difference. An exception here is left uncaught and ends the run as a failure.
    const DocumentRecords again = readDocumentRecords(fw::JsonTree::parse(root.serialize()));
    check(sameRecords(records, again), "the document written out reads the same");
    check(static_cast<bool>(readingStop(again)) == static_cast<bool>(stop), "written out, it stops the same");
    return 0;
}
