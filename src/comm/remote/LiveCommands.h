#pragma once
// What a live command does to the props, from one table for everything that holds such commands
// on their way: the OSC inbox reads it by address, a remote's command queue by command text.
//
// - A setting (a brightness, a live program, colours, random mode) only matters in its newest
//   value: a newer one of the same key replaces one still waiting.
// - A start (a show played from a memory bank) waits its turn.
// - A stop (show stop, blackout, standby) is never dropped. Arriving after them, it makes moot
//   the waiting settings it ends and, when it stops the show, the waiting starts; a brightness
//   is still in force after it and is sent after it.
// Pure functions of the text: any thread.
#include <cstdint>
#include <string>

namespace ks {

enum class LiveRole : uint8_t { Other, Setting, Start, Stop };

struct LiveKind {
    LiveRole role = LiveRole::Other;
    // Setting: messages of one key set the same thing. A remote command's key names its target
    // too ("lprog 0," and "lprog 31," set different groups).
    std::string key;
    // Setting: still in force after a stop.
    bool outlivesStop = false;
    // Stop: ends the show the props play from their memory.
    bool endsShow = false;

    bool isStop() const { return role == LiveRole::Stop; }
    bool isSetting() const { return role == LiveRole::Setting; }
    // True when `older`, still waiting as this arrives, would only undo or repeat it: a setting
    // of the same key, or what this stop ends.
    bool makesMoot(const LiveKind& older) const;
    // This stop goes ahead of `older` still waiting, which keeps its effect after the stop.
    bool passes(const LiveKind& older) const;
};

// A command line for the remote: "lprog 0,S5", "sstop 0", "bright 3".
LiveKind liveKindOfCommand(const std::string& command);
// An OSC message by its address; `subGiven` tells the two forms of "/kestrelon/dynmode" apart
// (a mode alone, or a mode and its effect).
LiveKind liveKindOfAddress(const std::string& address, bool subGiven = false);

} // namespace ks
