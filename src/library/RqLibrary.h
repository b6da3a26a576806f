#pragma once
// The effects page of the library window: nine tiles made once with the page and kept, the six
// colour effects (solid, gradient, rainbow, flash, dots, pulse) and the three transitions
// ("Crossfade", "Ramp", "Arrow"). Main thread only.
#include "library/Library.h"

namespace ks {

class RqLibrary : public Library {
public:
    RqLibrary(Rectf& bounds, Rectf& visibleRect, std::shared_ptr<TrackList> trackList);
};

} // namespace ks
