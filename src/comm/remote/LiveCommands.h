#pragma once
// What a live command does to the props, from one table for everything that holds such commands
// on their way: the OSC inbox reads it by address, a remote's command queue by command text.
//
// - A setting (a brightness, a live program, colours, random mode) only matters in its newest
//   value: a newer one of the same key replaces one still waiting.
// - A start (a show played from a memory bank) waits its turn.
// - A stop (show stop, blackout, standby) is never dropped. Arriving after them, it makes moot
//   the waiting settings it ends and, when it stops the show, the waiting starts. After a show
//   stop or a blackout a brightness is still in force and is sent after it; a standby ends the
//   live player and every setting waiting, a brightness too, so that nothing chosen before it
//   changes or restarts the player.
// - A ping makes a prop flash. On older remotes it stops the prop's live player first, as part of
//   the ping: that ends the settings waiting for the ping's own target only.
// Pure functions of the text: any thread.
#include <cstdint>
#include <string>

namespace ks {

enum class LiveRole : uint8_t { Other, Setting, Start, Stop, Ping };

struct LiveKind {
    LiveRole role = LiveRole::Other;
    // Setting: messages of one key set the same thing. A remote command's key names its target
    // too ("lprog 0," and "lprog 31," set different groups).
    std::string key;
    // Who the command is for: the text before its first comma ("0", a group mask, a prop's
    // address), or its whole argument when it has no comma and names a target (a stop, a ping).
    std::string target;
    // Setting: still in force after a show stop or a blackout.
    bool outlivesStop = false;
    // Setting: a line of the remote's live player, which runs the player.
    bool startsLive = false;
    // Stop: ends the show the props play from their memory.
    bool endsShow = false;
    // Stop, or a ping that stops first: ends the live player.
    bool endsLive = false;

    bool isStop() const { return role == LiveRole::Stop; }
    bool isSetting() const { return role == LiveRole::Setting; }
    // Something the performer sends to the props: any row of the table.
    bool isLive() const { return role != LiveRole::Other; }
    // True when `older`, still waiting as this arrives, would only undo or repeat it: a setting
    // of the same key, or what this stop ends.
    bool makesMoot(const LiveKind& older) const;
    // This stop goes ahead of `older` still waiting, which keeps its effect after the stop.
    bool passes(const LiveKind& older) const;

private:
    // This stop, sent after `older`, leaves nothing of it.
    bool ends(const LiveKind& older) const;
};

// A command line for the remote: "lprog 0,S5", "sstop 0", "bright 3". `leadIn` is a line written
// just before it as its part ("lstop 0x1a" before "gping 0x1a"): a stop there makes the command
// end the live player of its own target.
LiveKind liveKindOfCommand(const std::string& command, const std::string& leadIn = {});
// An OSC message by its address; `subGiven` tells the two forms of "/kestrelon/dynmode" apart
// (a mode alone, or a mode and its effect).
LiveKind liveKindOfAddress(const std::string& address, bool subGiven = false);

} // namespace ks
