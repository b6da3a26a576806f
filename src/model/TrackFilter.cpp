/*
 * Builds a filter from a project's JSON or from another filter, and turns one back into JSON. The
 * groups are shared with the main list while the layout belongs to the filter, so both
 * constructors fill the groups before restoring a layout over them. Saving goes through
 * FilterData, a snapshot of plain values that later edits of the filter don't reach.
 */
#include "model/TrackFilter.h"

namespace ks {

TrackFilter::TrackFilter(const TrackFilter& other) : name(other.name), groups(other.groups), ids(other.ids)
{
    // Reading the source's parameters may bring its items in step with its groups first; its
    // layout stays what it is.
    auto& source = const_cast<TrackViewOptions&>(other.viewOptions);
    viewOptions.restoreTrackViewItems(&groups, source.getUiParams());
}

TrackFilter::TrackFilter(const fw::JsonTree& tree, const std::vector<TrackGroupRef>& mainGroups)
    : name(tree.getChild("name").getValue<std::string>())
{
    for (const auto& entry : tree.getChild("groups")) {
        const int id = entry.getChild("id").getValue<int>();
        // Skipped ids leave no gap: with three main groups, the ids 2, 7, 0 give two groups and
        // ids {2, 0}, still in step with each other.
        if (id >= 0 && static_cast<size_t>(id) < mainGroups.size()) {
            ids.push_back(id);
            groups.push_back(mainGroups[static_cast<size_t>(id)]);
        }
    }
    const auto params = TrackViewOptions::readUiParams(tree);
    // Without stored parameters the layout stays as constructed.
    if (!params.empty())
        viewOptions.restoreTrackViewItems(&groups, params);
}

void TrackFilter::assign(const TrackFilter& from)
{
    name = from.name;
    if (&from != this)
        groups = from.groups;
    viewOptions.markDirty();
}

FilterData::FilterData(TrackFilter& filter)
    : name(filter.name), ids(filter.ids), params(filter.viewOptions.getUiParamsToSave())
{
}

fw::JsonTree FilterData::toJson() const
{
    fw::JsonTree tree = fw::JsonTree::makeObject();
    tree.addChild(fw::JsonTree("name", name));
    fw::JsonTree list = ids.empty() ? fw::JsonTree::makeObject("groups") : fw::JsonTree::makeArray("groups");
    for (int id : ids) {
        fw::JsonTree entry = fw::JsonTree::makeObject();
        entry.addChild(fw::JsonTree("id", id));
        list.addChild(entry);
    }
    tree.addChild(list);
    if (!params.empty())
        tree.addChild(TrackViewOptions::toJson(params));
    return tree;
}

} // namespace ks
