#include "comm/remote/LiveCommands.h"

#include <string_view>

namespace ks {
namespace {

// Which form of its OSC address sends a row.
enum class Form : uint8_t { Any, Alone, WithSub };

struct Row {
    // The command's first word, and for "lprog" how its program text starts.
    std::string_view verb;
    std::string_view program;
    // The OSC address that sends it; empty when none does.
    std::string_view address;
    Form form;
    LiveRole role;
    bool outlivesStop;
    bool endsShow;
    // A line of the remote's live player: a setting runs the player, a stop ends it.
    bool live;
    // The setting's name, its key.
    std::string_view name;
};

using R = LiveRole;

constexpr Row rows[] = {
    {"bright", "", "/kestrelon/brightness", Form::Any, R::Setting, true, false, false, "brightness"},
    // The live control's brightness: a program line, so it runs the live player.
    {"lprog", "b", "", Form::Any, R::Setting, true, false, true, "live brightness"},
    {"lprog", "B", "/kestrelon/dynmode", Form::Alone, R::Setting, false, false, true, "dynamic mode"},
    {"lprog", "e", "/kestrelon/dynmode", Form::WithSub, R::Setting, false, false, true, "dynamic effect"},
    {"lprog", "S", "/kestrelon/dynpos", Form::Any, R::Setting, false, false, true, "dynamic position"},
    {"lprog", "s", "/kestrelon/dynspeed", Form::Any, R::Setting, false, false, true, "dynamic speed"},
    // An AB mode, or the live control's whole program, which starts with its AB mode.
    {"lprog", "m", "/kestrelon/dynab", Form::Any, R::Setting, false, false, true, "program"},
    {"lprog", "cr", "/kestrelon/dyncolorr", Form::Any, R::Setting, false, false, true, "red"},
    {"lprog", "cg", "/kestrelon/dyncolorg", Form::Any, R::Setting, false, false, true, "green"},
    {"lprog", "cb", "/kestrelon/dyncolorb", Form::Any, R::Setting, false, false, true, "blue"},
    {"lprog", "c0", "/kestrelon/dyncolorwheel", Form::Any, R::Setting, false, false, true, "colour"},
    {"leach", "", "/kestrelon/color", Form::Any, R::Setting, false, false, true, "colours"},
    {"lrand", "", "/kestrelon/random", Form::Any, R::Setting, false, false, true, "random"},
    {"splay", "", "", Form::Any, R::Start, false, false, false, "play"},
    // Older firmware.
    {"sstart", "", "", Form::Any, R::Start, false, false, false, "play"},
    {"sstop", "", "/kestrelon/stop", Form::Any, R::Stop, false, true, false, "stop"},
    // "gmute 1" blacks out; "gmute 0", the second half of a standby, lights the props again.
    {"gmute", "", "/kestrelon/blackout", Form::Any, R::Stop, false, false, false, "blackout"},
    {"lstop", "", "/kestrelon/standby", Form::Any, R::Stop, false, false, true, "standby"},
    // The OSC ping reaches the remote through its own forwarder, not as a message that waits.
    {"gping", "", "", Form::Any, R::Ping, false, false, false, "ping"},
};

LiveKind kindOf(const Row& row, std::string key, std::string_view target = {})
{
    LiveKind kind;
    kind.role = row.role;
    kind.key = std::move(key);
    kind.target = std::string(target);
    kind.outlivesStop = row.outlivesStop;
    kind.endsShow = row.endsShow;
    kind.startsLive = row.live && row.role == LiveRole::Setting;
    kind.endsLive = row.live && row.role == LiveRole::Stop;
    return kind;
}

LiveKind kindOfLine(const std::string& command)
{
    const std::string_view text(command);
    const size_t space = text.find(' ');
    const std::string_view verb = text.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    // "lprog <target>,<program>"; a command without a comma has no target.
    const size_t comma = rest.find(',');
    const std::string_view target = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    const std::string_view program = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    for (const Row& row : rows) {
        if (row.verb != verb || !program.starts_with(row.program))
            continue;
        if (row.role == LiveRole::Stop || row.role == LiveRole::Ping)
            return kindOf(row, command, comma == std::string_view::npos ? rest : target);
        return kindOf(row, std::string(row.name) + "@" + std::string(target), target);
    }
    if (verb == "lprog" && !program.empty()) {
        // A program the table does not name: a setting of its own kind, by its letter (two for a
        // colour channel).
        const std::string_view letter = program.substr(0, program[0] == 'c' ? 2 : 1);
        LiveKind kind;
        kind.role = LiveRole::Setting;
        kind.key = "program " + std::string(letter) + "@" + std::string(target);
        kind.target = std::string(target);
        kind.startsLive = true;
        return kind;
    }
    return {};
}

} // namespace

bool LiveKind::ends(const LiveKind& older) const
{
    if (older.role != LiveRole::Setting)
        return false;
    // A standby ends the live player: nothing chosen before it may change it again, a brightness
    // neither. A ping's stop ends only what would restart its target's player.
    if (endsLive && role == LiveRole::Stop)
        return true;
    return !older.outlivesStop || (endsLive && older.startsLive);
}

bool LiveKind::makesMoot(const LiveKind& older) const
{
    switch (role) {
    case LiveRole::Setting:
        return older.role == LiveRole::Setting && older.key == key;
    case LiveRole::Stop:
        return ends(older) || (older.role == LiveRole::Start && endsShow);
    case LiveRole::Ping:
        // Only the settings for whom the ping's stop is meant: a prop's ping leaves the group's.
        return endsLive && older.target == target && ends(older);
    default:
        return false;
    }
}

bool LiveKind::passes(const LiveKind& older) const
{
    return role == LiveRole::Stop && older.role == LiveRole::Setting && !ends(older);
}

LiveKind liveKindOfCommand(const std::string& command, const std::string& leadIn)
{
    LiveKind kind = kindOfLine(command);
    if (!leadIn.empty()) {
        const LiveKind lead = kindOfLine(leadIn);
        kind.endsLive = kind.endsLive || (lead.isStop() && lead.endsLive);
    }
    return kind;
}

LiveKind liveKindOfAddress(const std::string& address, bool subGiven)
{
    const Form form = subGiven ? Form::WithSub : Form::Alone;
    for (const Row& row : rows)
        if (!row.address.empty() && row.address == address && (row.form == Form::Any || row.form == form))
            return kindOf(row, row.role == LiveRole::Stop ? address : std::string(row.name));
    return {};
}

} // namespace ks
