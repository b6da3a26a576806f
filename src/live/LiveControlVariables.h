#pragma once
// The live control model: what the user has set up for the live player of the remote
// controllers (parts A and B of a live program, the AB mode, brightness, the random program and
// the favourite modes), and the texts the live player understands. One object per process, made
// by the application at start-up and shared with the settings (which load and save it) and the
// live control dialog. It sends nothing itself: the panel hands its texts to the remotes.
//
// `segments` is never empty and holds the very objects `segmentA` and `segmentB`, so editing the
// current segment edits part A or B. Only brightness, AB mode, compact view, both segments and
// the used favourite slots are saved; the random settings start from their defaults every run.
// Main thread only: the settings load and save it there, the panel edits it from its handlers.
#include "live/LiveControlSegment.h"

#include "fw/JsonTree.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ks {

struct FavoriteModeSlot {
    // One segment (a single program) or two (parts A and B); empty in a free slot.
    LiveControlSegmentList segments;
    bool used = false;
};

class LiveControlVariables {
public:
    static constexpr int maxBrightness = 5;

    // Blue part A, magenta part B, both plain colour; AB mode "A+B"; 20 empty favourite slots.
    LiveControlVariables();

    // 0 "A+B", 1 "A", 2 "B"; any other value is taken as 0. Leaving "A" or "B" for "A+B" keeps
    // the segment that was being edited as the single one.
    void setABmode(int mode);
    // The segment being edited: B in mode 2, A in mode 1, the single one in mode 0.
    LiveControlSegmentRef getCurrentSegment() const;

    // "mA*A!0<A>*B!0<B>" in modes 1 and 2, "mM*B!0*A!0<current>" in mode 0, then "b<brightness>".
    std::string buildProgramCommand() const;
    // Copies a favourite's values into the model (switching the AB mode to fit it) and returns
    // its program text; the favourite's own segments are never taken in.
    std::string applyFavoriteMode(const LiveControlSegmentList& favorite);
    // "B0d<ms>b<brightness>s<speed>m<variant>".
    std::string buildRandomCommand() const;

    // The "liveControl" object for the settings file.
    fw::JsonTree save() const;
    fw::JsonTree saveFavoriteModes() const;
    // From the settings root: nothing changes without a "liveControl" child. Values are clamped
    // into their ranges.
    void load(const fw::JsonTree& settings);
    // Empties every slot, then fills those named by entries with an id below the slot count and
    // at least one segment; entries with the same id append to the same slot.
    void loadFavoriteModes(const fw::JsonTree& liveControl);

    const std::string key = "liveControl";
    LiveControlSegmentList segments;
    LiveControlSegmentRef segmentA;
    LiveControlSegmentRef segmentB;
    int ABmode = 0;
    // Index 0..5 of 10, 20, 40, 60, 80 and 100 %.
    int brightness = maxBrightness;
    bool compactView = false;
    // Seconds of one random step; the panel's field allows 0.01 to 1000.
    float randomDuration = 1.0f;
    // 1 "A+B", 2 "A/B", 3 "Mixed".
    int randomVariant = 1;
    // 1 while the random text was the last text sent.
    int randomActive = 0;
    size_t favoriteCount = 20;
    std::vector<FavoriteModeSlot> favoriteModes;
};

} // namespace ks
