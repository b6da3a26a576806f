#pragma once
// A pixel prop whose boot loader took the last firmware line starts its new application: the
// update is done only once that prop has come back and reports the version it was given. A prop
// whose port never went away is the updating device itself, asked "v" again. Otherwise the
// candidates are the pixel props the device list found after the updating device had gone from
// it (one found while it was still listed is another prop, whatever it shares with it) and not
// listed when the wait began, once each has told what it is. `check` is handed the rule that says
// whether a candidate is the updated prop (judgeReturn of comm/PropTrace.h, over what the update
// list saw of the prop and of the devices around it). When only one candidate can be the prop and
// the rule tells it is, it is back. When the one that can be it cannot be told, or more than one
// can be it (one may have the port name the other left), the wait ends in error saying it cannot
// tell which prop came back: no prop is taken by a guess. With no candidate within `limit` seconds
// the wait ends in error too, saying the prop did not restart.
//
// The update manager says what it expects when it starts the update (main thread), begins the
// wait when the upload reports its end (the upload's thread) and checks the connected props every
// frame (main thread); the fields sit under `mutex`. The updating device is held until the wait
// ends; it is let go on the main thread only.
#include "comm/PropTrace.h"
#include "utils/FormatedText.h"

#include <functional>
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
        // The prop that came back cannot be told, or more than one came back that can be it.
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
    // Whether a candidate is the updated prop.
    using Judge = std::function<PropReturn(const std::shared_ptr<ZpoiDevice>& candidate)>;
    // The prop back: the held text when it reports the expected version, else the failure; the
    // failure too once `limit` seconds passed without it. Main thread.
    Outcome check(const std::vector<std::shared_ptr<ZpoiDevice>>& devices, double now, const Judge& judge);
    // Main thread.
    void clear();

    // Application seconds a prop has to come back from its boot loader.
    static constexpr double limit = 30.0;
    // Seconds between two questions to an updating device whose port stayed.
    static constexpr double askInterval = 1.0;
    // The end when the prop that came back cannot be told, and what the page says of it.
    static constexpr const char* unsureError = "Error, cannot tell which prop came back: check it";
    static constexpr const char* untoldDetail =
        "A prop came back that only its port could tell, on a port the updated one never had; props can share a "
        "serial number and a name, so it may not be the updated one. See which prop runs the new firmware.";
    static constexpr const char* severalDetail = "More than one prop that could be the updated one came back. See "
                                                 "which one runs the new firmware, and update the other one on its "
                                                 "own.";

private:
    // A device the device list found after the updating prop had gone from it.
    bool foundAfterUpdatingWent(const ZpoiDevice& device) const;

    mutable std::mutex mutex;
    bool expected = false;
    bool waiting = false;
    std::shared_ptr<ZpoiDevice> updating;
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
