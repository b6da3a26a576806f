#pragma once
// The update manager's and the batch list's view of a remote's radio-prop update: whom it holds,
// how far it is, and its entry points. One place that knows the updater's side. Main thread,
// except heldUid, which the end of an update reads on the finishing thread.
#include "utils/FormatedText.h"
#include "utils/HexUint.h"

#include <functional>
#include <memory>

namespace ks {

class RemoteDevice;

namespace radioprop {

using FinishCallback = std::function<void(FormatedText text, bool isError)>;

// The prop the updater holds; invalid when it holds none.
utils::HexUint heldUid(const RemoteDevice& remote);
bool holdsProp(const RemoteDevice& remote);
// -1 while no run is under way.
int progress(const RemoteDevice& remote);
// The prop dropped out of the search.
bool signalLost(const RemoteDevice& remote);
// The prop the run sent the erase or the start of the write (stopped or failed now, it stays in
// its boot loader); invalid when the run began to write none.
utils::HexUint writeBegunFor(const RemoteDevice& remote);
// The remote has not yet left the update mode of the last run.
bool isUpdateModeOn(const RemoteDevice& remote);
// The prop restarted after its boot updater was written.
bool readyAfterBootloader(const RemoteDevice& remote);
FormatedText updateText(const RemoteDevice& remote);

// Opens a run: the remote's update mode and the search for the prop.
void prepare(RemoteDevice& remote, FinishCallback finish, int kind, bool keepUid);
// Firmware from the library (or the boot updater first).
void start(RemoteDevice& remote, std::function<void()> afterBootloader);
// Firmware from the user's file.
void startFromFile(RemoteDevice& remote, const std::string& text, const std::string& fileName);
void resumeAfterBootloader(RemoteDevice& remote);
// Ends the run: the prop back to its application (or off after a batch's last failed attempt),
// the remote out of its update mode.
void end(RemoteDevice& remote, bool isError);

} // namespace radioprop
} // namespace ks
