#pragma once
// A pixel prop whose boot loader took the last firmware line starts its new application: the
// update is done only once that prop has come back and reports the version it was given. A prop
// whose port never went away is the updating device itself, asked "v" again. Any other prop is
// told by the rule of comm/PropTrace.h, among the devices that can be it: one the device list
// found while the updating prop was still listed is another prop, whatever it shares with it.
// When several can be it and nothing tells which, the wait ends in error, saying so: a prop that
// shares a serial number is never taken for the updated one by a guess. Nor is one that came back
// on a port name the updated prop never had, when its serial number is known to be shared: only
// the port could have told it.
//
// The update manager says what it expects when it starts the update (main thread), begins the
// wait when the upload reports its end (the upload's thread) and checks the connected props every
// frame (main thread); the fields sit under `mutex`. The updating device is held until the wait
// ends; it is let go on the main thread only.
#include "comm/PropTrace.h"
#include "utils/FormatedText.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ks {

class ZpoiDevice;

class ZpoiRestartWatch {
public:
    // How the wait ended, or `ended` false while it goes on.
    struct Outcome {
        bool ended = false;
        bool error = false;
        // More than one prop came back that can be the updated one, or one that cannot be told
        // from another.
        bool unsure = false;
        FormatedText text;
        // The prop that came back; null when none did, or when it cannot be told.
        std::shared_ptr<ZpoiDevice> device;
        // None came back in time; the version it was to report, when one was expected.
        bool late = false;
        std::optional<float> awaited;
    };

    // The prop about to be updated; `version` is the one it is to report afterwards (none for a
    // file of the user's choice: any version then). Main thread.
    void expect(const std::shared_ptr<ZpoiDevice>& device, std::optional<float> version);
    // The upload ended well at application time `now`: `text` is held until the prop is back.
    // `present` are the pixel props connected now; none of them but the updating device itself can
    // be the prop coming back. False when no update was expected.
    bool begin(FormatedText text, const std::vector<std::shared_ptr<ZpoiDevice>>& present, double now);
    bool isWaiting() const;
    // The prop back: the held text when it reports the expected version, else the failure; the
    // failure too once `limit` seconds passed without it. Main thread.
    Outcome check(const std::vector<std::shared_ptr<ZpoiDevice>>& devices, double now);
    // Main thread.
    void clear();

    // Application seconds a prop has to come back from its boot loader.
    static constexpr double limit = 30.0;
    // Seconds between two questions to an updating device whose port stayed.
    static constexpr double askInterval = 1.0;
    // The end when the prop cannot be told among several that came back.
    static constexpr const char* unsureError = "Error, cannot tell which prop came back: check it";

private:
    // A device the device list found after the updating prop had gone from it.
    bool foundAfterUpdatingWent(const ZpoiDevice& device) const;
    // Under `mutex`: the updating prop's port names so far.
    void notePort(const std::string& port);
    bool hadPort(const std::string& port) const;

    mutable std::mutex mutex;
    bool expected = false;
    bool waiting = false;
    std::shared_ptr<ZpoiDevice> updating;
    // What told the updating prop when its update started.
    PropTrace sought;
    // Every port name the updating prop was seen on: its own, its boot loader's.
    std::vector<std::string> portsHad;
    std::optional<float> version;
    FormatedText heldText;
    double start = 0.0;
    double lastAsk = -1.0e9;
    // The updating device's answers to "v" when the wait began.
    int answersAtBegin = 0;
    // Kept as weak references: a dropped device's control block is never reused by another.
    std::vector<std::weak_ptr<ZpoiDevice>> before;
};

} // namespace ks
