#pragma once
// One stretch of the animated preview's track: the element shown while the phase runs from
// `startOffset` to `endOffset` (turns, end excluded), at `rpm`. Built per frame by the animated
// visualization; `element` is null over a gap.
#include "elements/AbstractElement.h"

namespace ks {

struct ElementWindow {
    AbstractElementRef element;
    float startOffset = 0.0f;
    float endOffset = 0.0f;
    float rpm = 140.0f;
};

} // namespace ks
