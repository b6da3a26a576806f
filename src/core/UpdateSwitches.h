#pragma once
// Switches of the firmware update screens that live only while the application runs (never
// saved). Main thread.
namespace ks {

// The batch window's "Update All": every listed device counts as needing an update, whatever its
// firmware version.
extern bool ignoreVersionStatus;

} // namespace ks
