#pragma once
// Whether the element now on the animated prop turns at its own speed (a warped or stabilized
// picture): kept by the animated monitor, filled by its visualization while it looks for the
// visible elements, read by the preview's speed control. Main thread only.
#include "elements/AbstractElement.h"

#include <memory>

namespace ks {

class TrackList;

struct RotationSource {
    // Clears the element and both flags; takes the kind of the selected group's prop model.
    void reset();
    // Keeps `e` when it is a picture with warp or stabilize; anything else changes nothing.
    void setElement(const AbstractElementRef& e);
    // The speed the element is shown at: 140 stabilized, a warped picture's own (its kind's
    // when that is not a usable speed), else the selected prop kind's.
    float getRpm() const;
    // Into a warped picture, else into the selected prop kind's speed.
    void setRpm(float rpm);

    bool localSpeed = false;
    bool stabilized = false;
    int visualization = 0;
    AbstractElementRef element;
    std::shared_ptr<TrackList> trackList;
};

} // namespace ks
