#pragma once
// The process-wide list of pending action ids: far-apart parts of the program ask each other
// for work by posting an id; the consumer takes it during its next update. Main thread only.
#include <vector>

namespace ks {

void postAction(int id);
// Removes the first occurrence of `id`; false when it was not pending.
bool takeAction(int id);
// Withdraws a posted request (same removal, no result).
void discardAction(int id);

// The pending ids in posting order.
std::vector<int>& pendingActions();

} // namespace ks
