#pragma once
// The flag through which an element tells the track holding it that it changed in place, so
// that the track's change check looks at its elements only when one of them was edited.

namespace ks {

struct EditMark {
    bool raised = false;
};

} // namespace ks
