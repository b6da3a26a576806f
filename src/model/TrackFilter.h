#pragma once
// A named, saved view of the show: some of its track groups in an order of their own.
#include "model/TrackGroup.h"

#include <string>
#include <vector>

namespace ks {

class TrackFilter {
public:
    explicit TrackFilter(const std::string& name) : name(name) {}

    std::string name;
    // Normally also in the track list's main list.
    std::vector<TrackGroupRef> groups;
    // Index in the main list of each group found there; what a project stores for the filter.
    std::vector<int> ids;
};

} // namespace ks
