#pragma once
// How one bank key's upload ends on the status line. The upload that writes a show into its
// devices keeps a tally of them; each device tells here how its write ended
// (tellUploadOutcome), and the tally says it once: a failure at once, as it comes, and "Upload
// finished" when every device's write has ended and all of them hold the show. The outcome of a
// device that no tally waits for goes to the status line as it comes.
//
// Threads: the upload makes, updates and drops its tally on the main thread; devices tell from
// their workers or the remote's serial thread. One mutex guards every tally's parts.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ks {

class UploadTally {
public:
    // A device's part: its device object (the key its outcome comes by) and the name it told.
    struct Part {
        const void* device = nullptr;
        std::string name;
    };

    // `clock`: application time in seconds; empty: the application clock.
    explicit UploadTally(std::vector<Part> parts, std::function<double()> clock = {});
    // From now on the outcomes of its parts go to the status line as they come.
    ~UploadTally();
    UploadTally(const UploadTally&) = delete;
    UploadTally& operator=(const UploadTally&) = delete;

    // The part of `device` ended without its device telling (a device left out, or one whose
    // write never began); a failure's `text` is shown at once. A part ends once: a later outcome
    // of that device goes to the status line as one no tally waits for.
    void end(const void* device, bool ok, const std::string& text);
    // No part of `device` waits here (any more).
    bool hasEnded(const void* device) const;
    // Says the upload's end once every part has ended; true from then on. Main thread.
    bool update();
    // The parts whose write has not ended, in the order given.
    std::vector<Part> pending() const;

    // The end said when every part ended well and there are several: the upload's own time.
    static std::string finishedText(double seconds);

private:
    friend void tellUploadOutcome(const void* device, bool ok, const std::string& text);
    struct State {
        Part part;
        bool ended = false;
        bool ok = false;
        std::string text;
    };
    // Takes the outcome of `device` when one of its parts waits for it; the tallies' mutex held.
    bool takeLocked(const void* device, bool ok, const std::string& text);

    std::function<double()> clock;
    double startTime = 0.0;
    std::vector<State> states;
    bool said = false;
};

// Any thread. The show upload of `device` ended, with `text` ("Upload finished 2.1 sec",
// "Upload to Bank 2 failed: ..."): it goes to the oldest tally waiting for that device, else
// straight to the status line as an outcome.
void tellUploadOutcome(const void* device, bool ok, const std::string& text);

} // namespace ks
