#pragma once
// A named, saved view of the show: some of its track groups in an order of their own.
#include "model/TrackGroup.h"

#include <string>
#include <vector>

namespace ks {

class TrackFilter {
public:
    explicit TrackFilter(const std::string& name) : name(name) {}

    // Takes the name and the groups of `from` (the groups only from another filter); the ids
    // follow at the track list's next refresh.
    void assign(const TrackFilter& from)
    {
        name = from.name;
        if (&from != this)
            groups = from.groups;
    }

    std::string name;
    // Normally also in the track list's main list.
    std::vector<TrackGroupRef> groups;
    // Index in the main list of each group found there; what a project stores for the filter.
    std::vector<int> ids;
};

} // namespace ks
