#pragma once
// Free helpers on lists of timeline elements.
#include "elements/AbstractElement.h"
#include "model/DeviceSegment.h"

#include <memory>
#include <vector>

namespace ks::utils {

// Puts an element into a list ordered by start time so that the newcomer wins: whatever it
// overlaps is shortened, split or removed, and the list stays free of overlaps. Existing
// elements are re-timed through their own setters with the list's segment. Zero-length
// elements and elements ending at or before 0 are not inserted. With extendShowEnd the show
// end grows to take in the element.
void insertElement(std::shared_ptr<AbstractElement>& element, std::vector<std::shared_ptr<AbstractElement>>& list,
                   const DeviceSegment& segment, bool extendShowEnd);

} // namespace ks::utils
