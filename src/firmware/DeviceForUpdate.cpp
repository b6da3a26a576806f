/*
 * Keeps the update state, attempt count, log and row texts of one list entry. Methods called from
 * outside lock the entry's mutex and then work through helpers that expect it held, such as
 * logInternal and updateStatusText, because the mutex can't be locked twice by one thread. For a
 * refresh, clearFound drops the found flag, the kind's own update raises it for a device that is
 * there, and updateConnection then compares it with the connected flag. The state and the attempt
 * count together decide in checkNextAttempt whether a batch takes the entry.
 */
#include "firmware/DeviceForUpdate.h"

#include "core/Constants.h"
#include "fw/Log.h"

#include <algorithm>
#include <ctime>
#include <utility>

namespace ks {
namespace {

// Hours, minutes and seconds of the local time of day, as in 14:03:59.
std::string timeOfDay()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The result goes into a local buffer, so threads that log at the same moment don't share one
    // as they would with localtime.
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%T", &local);
    return text;
}

} // namespace

DeviceForUpdate::DeviceForUpdate() : logLines{appVersion} {}

// Called under the held mutex by checkNextAttempt and noteLeftInBootLoader, so an override must
// not lock it.
bool DeviceForUpdate::isSlave() const
{
    return false;
}

bool DeviceForUpdate::needsRemoteUpdate() const
{
    return false;
}

bool DeviceForUpdate::hasOldRemote() const
{
    return false;
}

int DeviceForUpdate::getFwStatus() const
{
    return 0;
}

void DeviceForUpdate::log(const std::string& text, bool withTime, bool toLog)
{
    std::lock_guard lock(mutex);
    logInternal(text, withTime, toLog);
}

// Needs the mutex held. Code that already holds it must call this and not log, which would lock it
// a second time.
void DeviceForUpdate::logInternal(std::string text, bool withTime, bool toLog)
{
    std::string line = withTime ? timeOfDay() + "   " + text : std::move(text);
    if (toLog)
        KS_LOG_I(line);
    logLines.push_back(std::move(line));
}

void DeviceForUpdate::logFinishText(FormatedText text)
{
    // Held over the whole loop, so no line from another thread lands between the runs of one
    // report.
    std::lock_guard lock(mutex);
    for (const auto& run : text.runs) {
        KS_LOG_I(run.text);
        logLines.push_back(run.text);
    }
}

// A selected, connected, idle entry goes from attempt 0 to 1 and gets true. If it then fails and
// loses its selection, the next call finds an error with 1 < 2, selects it again and returns true
// at attempt 2. A call after that, with the selection gone again, returns false at once.
bool DeviceForUpdate::checkNextAttempt()
{
    std::lock_guard lock(mutex);
    if (!selected) {
        // An entry that failed gets its second attempt without being chosen again.
        if (state == updstate::error && updateAttempt > 0 && updateAttempt < maxAttempts) {
            selected = true;
            logInternal("Device selected for next attempt", true, true);
        }
        if (!selected)
            return false;
    }
    if (!connected) {
        // A radio prop in retry keeps its selection although it is not connected; other entries
        // that are gone lose theirs.
        if (isSlave() && state == updstate::retry) {
            logInternal("Ignore disconnection, try update again", true, true);
        } else {
            logInternal("Skip - device disconnected", true, true);
            selected = false;
        }
    }
    // An error with no attempt counted was not left by an attempt that still counts, so the batch
    // leaves it to the user's button.
    if (state == updstate::error && updateAttempt == 0) {
        logInternal("Skip - error device, use update button", true, true);
        selected = false;
    }
    ++updateAttempt;
    logInternal("update attempt: " + std::to_string(updateAttempt), true, true);
    return selected;
}

void DeviceForUpdate::setErrorByOther()
{
    std::lock_guard lock(mutex);
    if (state != updstate::updating)
        return;
    // Set directly because setState would lock the mutex again. It also leaves updateFailed as it
    // was, so losing the run to another entry is not recorded as this device's own failure.
    state = updstate::error;
    selected = false;
    // The interrupted attempt does not count.
    --updateAttempt;
    logInternal("Another device with an error found, use it", true, true);
}

void DeviceForUpdate::setSwitchedByOther()
{
    std::lock_guard lock(mutex);
    state = updstate::updating;
    selected = true;
    // Counted as in checkNextAttempt, so that a later setErrorByOther has an attempt to take back.
    ++updateAttempt;
    logInternal("Switched during update from other device", true, true);
}

void DeviceForUpdate::resetAttempts()
{
    std::lock_guard lock(mutex);
    if (updateAttempt > 0)
        logInternal("updateAttempt > 0 - reset", true, true);
    updateAttempt = 0;
}

void DeviceForUpdate::endAttempts()
{
    std::lock_guard lock(mutex);
    if (updateAttempt < maxAttempts)
        logInternal("No further attempt", true, true);
    // At 2 or more the `updateAttempt < maxAttempts` test in checkNextAttempt fails, so an error
    // no longer selects the entry by itself. The maximum keeps a count that is already higher.
    updateAttempt = std::max(updateAttempt, maxAttempts);
}

bool DeviceForUpdate::isLastAttempt() const
{
    std::lock_guard lock(mutex);
    // True at exactly 2, the count checkNextAttempt leaves when it grants the second attempt.
    return updateAttempt == maxAttempts;
}

void DeviceForUpdate::updateConnection()
{
    std::lock_guard lock(mutex);
    if (found) {
        // Back: the row no longer says that it waits somewhere else.
        if (std::exchange(leftInBootLoader, false))
            updateStatusText();
        if (!connected) {
            connected = true;
            logInternal("Device connected", true, true);
        }
        return;
    }
    if (!connected)
        return;
    // The failure may reach the entry before its disconnection does. A remote's refresh sets
    // progress back to -1 outside an update, so an error that still has, say, 40 came after the
    // last refresh and is treated as a device lost during its update.
    if (state == updstate::updating || (state == updstate::error && progress >= 2)) {
        // The end of the update sets the state.
        progress = -1;
        selected = false;
        connected = false;
        logInternal("Error, the device was disconnected during the update", true, true);
        noteLeftInBootLoader();
        if (updateAttempt > 0)
            logInternal("updateAttempt > 0 - reset", true, true);
        // With the count at 0 and the selection cleared, checkNextAttempt does not pick the entry
        // for a second attempt while its device is away.
        updateAttempt = 0;
    } else {
        connected = false;
        logInternal("Device disconnected", true, true);
        // Its update failed as it went (the failure reached the entry first).
        if (state == updstate::error && updateFailed) {
            progress = -1;
            noteLeftInBootLoader();
        }
    }
    // The row shows it now: its device is not there to refresh it.
    updateStatusText();
}

// Needs the mutex held and does not touch the row itself: the caller runs updateStatusText
// afterwards. The flag lasts until updateConnection finds the device again or setState moves to
// updating or done.
void DeviceForUpdate::noteLeftInBootLoader()
{
    leftInBootLoader = true;
    logInternal(isSlave() ? "The prop waits in its boot loader: plug its remote in again, then press Update"
                          : "The device waits in its boot loader: plug it in again, then press Update",
                true, true);
}

void DeviceForUpdate::clearFound()
{
    std::lock_guard lock(mutex);
    found = false;
}

int DeviceForUpdate::getFwStatusLocked() const
{
    std::lock_guard lock(mutex);
    // The virtual getFwStatus runs under this lock, so an override must read its fields directly
    // and not through locking getters.
    return state == updstate::done || imageMissing ? 0 : getFwStatus();
}

bool DeviceForUpdate::hasImage() const
{
    std::lock_guard lock(mutex);
    return !imageMissing;
}

bool DeviceForUpdate::isUnidentified() const
{
    std::lock_guard lock(mutex);
    return unidentified;
}

bool DeviceForUpdate::waitsInBootLoader() const
{
    std::lock_guard lock(mutex);
    // inBootLoader keeps the value of the last refresh after the device has gone, so it counts
    // only while connected.
    return leftInBootLoader || (connected && inBootLoader);
}

void DeviceForUpdate::setFileRefused(const std::string& reason)
{
    std::lock_guard lock(mutex);
    // This may come before the switch to error: setState clears both texts only for other states,
    // and getRefusal gives the reason out only in error.
    errorNote = fileRefusedText;
    refusal = reason;
    updateStatusText();
}

std::string DeviceForUpdate::getRefusal() const
{
    std::lock_guard lock(mutex);
    return state == updstate::error ? refusal : std::string();
}

// Needs the mutex held. Later assignments replace earlier ones, so the order is the precedence:
// firmware status, unknown model, the kind's idle note, then the update state. An out of date
// device with an idle note shows the note, and once it updates at progress 40 it shows "Updating
// 40%".
void DeviceForUpdate::updateStatusText()
{
    statusText.clear();
    const int status = getFwStatus();
    if (status > 0 && imageMissing)
        statusText = "Firmware file missing";
    else if (status == 2)
        statusText = "Out of date";
    else if (status == 1)
        statusText = "Update";
    if (unidentified)
        statusText = unidentifiedText;
    if (!idleNote.empty())
        statusText = idleNote;
    // Idle and retry match none of these branches, so the text chosen above stays.
    if (state == updstate::updating)
        statusText = progress >= 0 ? "Updating " + std::to_string(progress) + "%" : "Updating";
    else if (state == updstate::done)
        statusText = "Done";
    else if (state == updstate::error)
        statusText = !errorNote.empty() ? errorNote : leftInBootLoader ? "Error, in boot mode" : "Error";
    else if (state == updstate::aborted)
        statusText = stoppedText;
}

std::string DeviceForUpdate::reportedText(int version)
{
    return version > 0 ? std::to_string(version) : "unknown";
}

std::string DeviceForUpdate::offeredText(int version)
{
    return version > 0 ? std::to_string(version) : "-";
}

void DeviceForUpdate::markCreated(uint64_t position)
{
    // Needs the mutex held. Being connected from the start, the entry gets no second "Device
    // connected" line from its first updateConnection.
    connected = true;
    logInternal("Device connected", true, true);
    index = position;
}

bool DeviceForUpdate::isFound() const
{
    std::lock_guard lock(mutex);
    return found;
}

std::string DeviceForUpdate::getPort() const
{
    std::lock_guard lock(mutex);
    return port;
}

std::string DeviceForUpdate::getName() const
{
    std::lock_guard lock(mutex);
    return name;
}

int DeviceForUpdate::getState() const
{
    std::lock_guard lock(mutex);
    return state;
}

void DeviceForUpdate::setState(int value)
{
    std::lock_guard lock(mutex);
    // Must run before the state is overwritten, as it reads the old one. Updating to error gives
    // true, idle to error gives false, and a repeated error keeps what was known.
    updateFailed = value == updstate::error && (state == updstate::updating || updateFailed);
    state = value;
    // An error leaves the flag alone, so the row can say "Error, in boot mode".
    if (state == updstate::updating || state == updstate::done)
        leftInBootLoader = false;
    if (state != updstate::error) {
        errorNote.clear();
        refusal.clear();
    }
    // At once: a row whose device is gone gets no refresh from it.
    updateStatusText();
}

bool DeviceForUpdate::isSelected() const
{
    std::lock_guard lock(mutex);
    return selected;
}

void DeviceForUpdate::setSelected(bool value)
{
    std::lock_guard lock(mutex);
    selected = value;
}

bool DeviceForUpdate::isConnected() const
{
    std::lock_guard lock(mutex);
    return connected;
}

int DeviceForUpdate::getProgress() const
{
    std::lock_guard lock(mutex);
    return progress;
}

uint64_t DeviceForUpdate::getIndex() const
{
    std::lock_guard lock(mutex);
    return index;
}

int DeviceForUpdate::getFwSelection() const
{
    std::lock_guard lock(mutex);
    return fwSelection;
}

std::vector<std::string> DeviceForUpdate::getLog() const
{
    std::lock_guard lock(mutex);
    // Returns a copy, so the caller can read it while other threads go on adding lines.
    return logLines;
}

DeviceForUpdate::Info DeviceForUpdate::getInfo() const
{
    std::lock_guard lock(mutex);
    const bool idle = state == updstate::idle || state == updstate::done || state == updstate::aborted;
    // Filled by position, so the values must follow the order of Info's fields. The tip is left
    // out while updating, in error and in retry.
    return {selected,   marked,           progress, name, installedVersionText, latestVersionText,
            statusText, idle ? idleTip : ""};
}

void DeviceForUpdate::setMarked()
{
    std::lock_guard lock(mutex);
    marked = true;
}

void DeviceForUpdate::clearMarked()
{
    std::lock_guard lock(mutex);
    marked = false;
}

bool DeviceForUpdate::isMarked() const
{
    std::lock_guard lock(mutex);
    return marked;
}

} // namespace ks
