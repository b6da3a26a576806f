#pragma once
// The description a grouped element is made from: for one time slice, every LED segment of a
// multi-segment prop in order with the element its track plays there (or none).
#include "elements/AbstractElement.h"
#include "props/DeviceSegment.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ks {

struct GroupMember {
    DeviceSegment segment;
    // Null when the segment's track plays nothing in the slice.
    AbstractElementRef element;
};

struct GroupedElementData {
    void addMember(const DeviceSegment& segment, const AbstractElementRef& element)
    {
        members.push_back({segment, element});
    }
    void setTimes(int32_t start, int32_t end)
    {
        startTime = start;
        endTime = end;
    }
    // No member plays anything (also true without members).
    bool isEmpty() const
    {
        return std::none_of(members.begin(), members.end(), [](const GroupMember& m) { return m.element != nullptr; });
    }

    std::vector<GroupMember> members;
    // -1: not set.
    int32_t startTime = -1;
    int32_t endTime = -1;
};

} // namespace ks
