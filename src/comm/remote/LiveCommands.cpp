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
    // The setting's name, its key.
    std::string_view name;
};

using R = LiveRole;

constexpr Row rows[] = {
    {"bright", "", "/kestrelon/brightness", Form::Any, R::Setting, true, false, "brightness"},
    // The live control's brightness.
    {"lprog", "b", "", Form::Any, R::Setting, true, false, "live brightness"},
    {"lprog", "B", "/kestrelon/dynmode", Form::Alone, R::Setting, false, false, "dynamic mode"},
    {"lprog", "e", "/kestrelon/dynmode", Form::WithSub, R::Setting, false, false, "dynamic effect"},
    {"lprog", "S", "/kestrelon/dynpos", Form::Any, R::Setting, false, false, "dynamic position"},
    {"lprog", "s", "/kestrelon/dynspeed", Form::Any, R::Setting, false, false, "dynamic speed"},
    // An AB mode, or the live control's whole program, which starts with its AB mode.
    {"lprog", "m", "/kestrelon/dynab", Form::Any, R::Setting, false, false, "program"},
    {"lprog", "cr", "/kestrelon/dyncolorr", Form::Any, R::Setting, false, false, "red"},
    {"lprog", "cg", "/kestrelon/dyncolorg", Form::Any, R::Setting, false, false, "green"},
    {"lprog", "cb", "/kestrelon/dyncolorb", Form::Any, R::Setting, false, false, "blue"},
    {"lprog", "c0", "/kestrelon/dyncolorwheel", Form::Any, R::Setting, false, false, "colour"},
    {"leach", "", "/kestrelon/color", Form::Any, R::Setting, false, false, "colours"},
    {"lrand", "", "/kestrelon/random", Form::Any, R::Setting, false, false, "random"},
    {"splay", "", "", Form::Any, R::Start, false, false, "play"},
    // Older firmware.
    {"sstart", "", "", Form::Any, R::Start, false, false, "play"},
    {"sstop", "", "/kestrelon/stop", Form::Any, R::Stop, false, true, "stop"},
    // "gmute 1" blacks out; "gmute 0", the second half of a standby, lights the props again.
    {"gmute", "", "/kestrelon/blackout", Form::Any, R::Stop, false, false, "blackout"},
    {"lstop", "", "/kestrelon/standby", Form::Any, R::Stop, false, false, "standby"},
};

LiveKind kindOf(const Row& row, std::string key)
{
    LiveKind kind;
    kind.role = row.role;
    kind.key = std::move(key);
    kind.outlivesStop = row.outlivesStop;
    kind.endsShow = row.endsShow;
    return kind;
}

} // namespace

bool LiveKind::makesMoot(const LiveKind& older) const
{
    if (role == LiveRole::Setting)
        return older.role == LiveRole::Setting && older.key == key;
    if (role != LiveRole::Stop)
        return false;
    return (older.role == LiveRole::Setting && !older.outlivesStop) || (older.role == LiveRole::Start && endsShow);
}

bool LiveKind::passes(const LiveKind& older) const
{
    return role == LiveRole::Stop && older.role == LiveRole::Setting && older.outlivesStop;
}

LiveKind liveKindOfCommand(const std::string& command)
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
        if (row.role == LiveRole::Stop)
            return kindOf(row, command);
        return kindOf(row, std::string(row.name) + "@" + std::string(target));
    }
    if (verb == "lprog" && !program.empty()) {
        // A program the table does not name: a setting of its own kind, by its letter (two for a
        // colour channel).
        const std::string_view letter = program.substr(0, program[0] == 'c' ? 2 : 1);
        LiveKind kind;
        kind.role = LiveRole::Setting;
        kind.key = "program " + std::string(letter) + "@" + std::string(target);
        return kind;
    }
    return {};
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
