#pragma once
// A named, saved view of the show: some of its track groups in an order of their own, with its
// own custom preview layout.
#include "model/TrackGroup.h"
#include "model/TrackViewOptions.h"

#include "fw/JsonTree.h"

#include <string>
#include <vector>

namespace ks {

class TrackFilter {
public:
    explicit TrackFilter(const std::string& name) : name(name) {}
    // A copy has its own layout, bound to its own groups, with the source's parameters.
    TrackFilter(const TrackFilter& other);
    TrackFilter& operator=(const TrackFilter&) = delete;
    // From a project's filter object: the ids within `mainGroups` pick the groups, others are
    // skipped; a layout of another length than the groups found is refused. A missing "name" or
    // "groups" throws the JSON tree's exception for the project reader.
    TrackFilter(const fw::JsonTree& tree, const std::vector<TrackGroupRef>& mainGroups);

    // Takes the name and the groups of `from` (the groups only from another filter); the ids
    // follow at the track list's next refresh, the layout at its next access.
    void assign(const TrackFilter& from);

    std::string name;
    // Normally also in the track list's main list.
    std::vector<TrackGroupRef> groups;
    // Index in the main list of each group found there; what a project stores for the filter.
    std::vector<int> ids;
    TrackViewOptions viewOptions{&groups};
};

// What a project stores of a filter.
struct FilterData {
    explicit FilterData(TrackFilter& filter);
    // {"name", "groups": [{"id"}...] (an empty object without groups), "trackViewOptions" when
    // the layout is worth saving}.
    fw::JsonTree toJson() const;

    std::string name;
    std::vector<int> ids;
    std::vector<TrackViewItem::UiParams> params;
};

} // namespace ks
