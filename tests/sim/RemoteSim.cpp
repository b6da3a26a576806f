#include "sim/RemoteSim.h"

#include <algorithm>

namespace ks::sim {

RemoteSim::RemoteSim()
{
    peer_.onLine([this](const std::string& line) { return onLine(line); });
}

void RemoteSim::plugIn()
{
    peer_.listAs(0x04d8, 0x00df);
}

void RemoteSim::script(const std::string& command, const Reply& reply)
{
    std::lock_guard lock(mutex_);
    standing_[command] = reply;
}

void RemoteSim::scriptOnce(const std::string& command, const Reply& reply)
{
    std::lock_guard lock(mutex_);
    once_[command].push_back(reply);
}

void RemoteSim::silence(const std::string& command)
{
    Reply reply;
    reply.silent = true;
    script(command, reply);
}

std::vector<std::string> RemoteSim::commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<std::chrono::steady_clock::time_point> RemoteSim::commandTimes() const
{
    std::lock_guard lock(mutex_);
    return times_;
}

int RemoteSim::countCommands(const std::string& command) const
{
    std::lock_guard lock(mutex_);
    return int(std::count(commands_.begin(), commands_.end(), command));
}

void RemoteSim::clearCommands()
{
    std::lock_guard lock(mutex_);
    commands_.clear();
    times_.clear();
}

std::string RemoteSim::text(const std::string& command, const Reply& reply)
{
    if (reply.silent)
        return {};
    std::string out;
    for (const auto& line : reply.before)
        out += line + reply.lineEnd;
    const std::string echo = reply.echo.value_or(command);
    if (!echo.empty())
        out += echo + reply.lineEnd;
    for (const auto& line : reply.lines)
        out += line + reply.lineEnd;
    if (!reply.final.empty())
        out += reply.final + reply.lineEnd;
    return out;
}

std::string RemoteSim::onLine(const std::string& line)
{
    std::string command = line;
    while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
        command.pop_back();
    Reply reply;
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(command);
        times_.push_back(std::chrono::steady_clock::now());
        if (auto once = once_.find(command); once != once_.end() && !once->second.empty()) {
            reply = once->second.front();
            once->second.pop_front();
        } else if (auto standing = standing_.find(command); standing != standing_.end()) {
            reply = standing->second;
        } else if (auto answer = propReply(command)) {
            reply = *answer;
        }
    }
    return text(command, reply);
}

void RemoteSim::addProp(const Prop& prop)
{
    std::lock_guard lock(mutex_);
    props_.push_back(prop);
}

bool RemoteSim::editProp(const std::string& address, const std::function<void(Prop&)>& edit)
{
    std::lock_guard lock(mutex_);
    Prop* prop = findProp(address);
    if (prop)
        edit(*prop);
    return prop != nullptr;
}

std::optional<RemoteSim::Prop> RemoteSim::prop(const std::string& address) const
{
    std::lock_guard lock(mutex_);
    for (const auto& prop : props_)
        if (prop.address == address)
            return prop;
    return std::nullopt;
}

void RemoteSim::setMasterLine(const std::string& line)
{
    std::lock_guard lock(mutex_);
    masterLine_ = line;
}

RemoteSim::Prop* RemoteSim::findProp(const std::string& address)
{
    for (auto& prop : props_)
        if (prop.address == address)
            return &prop;
    return nullptr;
}

namespace {

RemoteSim::Reply okWith(std::vector<std::string> lines)
{
    RemoteSim::Reply reply;
    reply.lines = std::move(lines);
    return reply;
}

RemoteSim::Reply refused(const std::string& error)
{
    RemoteSim::Reply reply;
    reply.final = "CMD>" + error;
    return reply;
}

} // namespace

std::optional<RemoteSim::Reply> RemoteSim::propReply(const std::string& command)
{
    const size_t space = command.find(' ');
    const std::string verb = command.substr(0, space);
    if (verb == "glist" && space == std::string::npos) {
        std::vector<std::string> lines;
        if (!masterLine_.empty())
            lines.push_back(masterLine_);
        for (const auto& prop : props_)
            lines.push_back(prop.listLine);
        return okWith(lines);
    }
    if (space == std::string::npos)
        return std::nullopt;
    const std::string args = command.substr(space + 1);
    const size_t comma = args.find(',');
    const std::string address = args.substr(0, comma);
    const std::string rest = comma == std::string::npos ? std::string() : args.substr(comma + 1);
    static const std::vector<std::string> propVerbs = {"glist", "gname", "gid",  "ginfo",
                                                       "slist", "gsfcfg", "dcmd", "goff"};
    if (std::find(propVerbs.begin(), propVerbs.end(), verb) == propVerbs.end())
        return std::nullopt;
    Prop* prop = findProp(address);
    if (!prop)
        return refused("Error 4");
    if (verb == "glist")
        return okWith({prop->listLine});
    if (verb == "gname") {
        if (comma == std::string::npos)
            return okWith({"UDN>NM:" + prop->name});
        prop->name = rest;
        return okWith({});
    }
    if (verb == "gid")
        return okWith({"SID>P:" + prop->productId});
    if (verb == "ginfo")
        return okWith({prop->infoLine});
    if (verb == "slist")
        return okWith(prop->slistLines);
    if (verb == "gsfcfg") {
        Reply reply;
        reply.final = "CFG>" + prop->legacyConfig;
        return reply;
    }
    if (verb == "dcmd")
        return deviceReply(*prop, rest);
    return okWith({});
}

namespace {

RemoteSim::Reply withFault(std::deque<RemoteSim::Fault>& faults, RemoteSim::Reply reply)
{
    if (faults.empty())
        return reply;
    const auto fault = faults.front();
    faults.pop_front();
    switch (fault) {
    case RemoteSim::Fault::Drop:
        reply.silent = true;
        break;
    case RemoteSim::Fault::Corrupt:
        // A damaged name turns a data line into noise.
        if (!reply.lines.empty())
            reply.lines[reply.lines.size() / 2][1] ^= 0x40;
        else
            reply.final = "CMD>\x7f";
        break;
    case RemoteSim::Fault::Stall:
        reply.final.clear();
        break;
    }
    return reply;
}

} // namespace

std::optional<RemoteSim::Reply> RemoteSim::deviceReply(Prop& prop, const std::string& cmd)
{
    if (cmd == "sd") {
        std::vector<std::string> lines;
        for (const auto& line : prop.bankLines)
            lines.push_back("DCR>" + line);
        return okWith(lines);
    }
    if (cmd == "fsim" || cmd == "fsem")
        return okWith({"DCR>" + std::to_string(prop.totalMemory)});
    if (cmd == "fsi" || cmd == "fse")
        return okWith({"DCR>" + std::to_string(prop.freeMemory)});
    if (cmd == "clf") {
        if (prop.refusedPrepares > 0) {
            --prop.refusedPrepares;
            return refused("Error 2");
        }
        if (prop.announcedLines > 0)
            return okWith({"DCR>*ln:" + std::to_string(prop.announcedLines)});
        return okWith({});
    }
    if (cmd == "cp") {
        auto params = prop.params;
        if (prop.shortReads > 0) {
            --prop.shortReads;
            if (!params.empty())
                params.pop_back();
        } else if (prop.differingReads > 0) {
            --prop.differingReads;
            if (!params.empty())
                params[0].second += "9";
        }
        std::vector<std::string> lines;
        for (const auto& [key, value] : params)
            lines.push_back("DCR>" + key + ":" + value);
        return withFault(prop.readFaults, okWith(lines));
    }
    if (cmd.rfind("cr ", 0) == 0) {
        for (const auto& [key, value] : prop.params)
            if (key == cmd.substr(3))
                return okWith({"DCR>" + value});
        return refused("Error 3");
    }
    if (cmd.rfind("cw ", 0) == 0) {
        if (!prop.writeFaults.empty())
            return withFault(prop.writeFaults, okWith({}));
        if (prop.refusedWrites > 0) {
            --prop.refusedWrites;
            return refused("Error 2");
        }
        const std::string pair = cmd.substr(3);
        const size_t equals = pair.find('=');
        const std::string key = pair.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : pair.substr(equals + 1);
        auto it = std::find_if(prop.params.begin(), prop.params.end(), [&](const auto& p) { return p.first == key; });
        if (it == prop.params.end())
            return refused("Error 3");
        it->second = value;
        return okWith({});
    }
    if (cmd == "cu") {
        if (!prop.extraAfterApply.first.empty()) {
            prop.params.push_back(prop.extraAfterApply);
            prop.extraAfterApply = {};
            if (prop.announcedLines > 0)
                ++prop.announcedLines;
        }
        return okWith({});
    }
    if (cmd == "trt")
        return okWith({"DCR>" + std::to_string(prop.runTime)});
    if (cmd == "trp")
        return okWith({"DCR>" + prop.productDate});
    if (cmd.rfind("tsp ", 0) == 0) {
        const size_t space = cmd.find(' ', 4);
        prop.productDate = cmd.substr(4, space == std::string::npos ? std::string::npos : space - 4);
        return okWith({});
    }
    // "fc0", "cld", "csf", "tst" and anything else a prop takes without a word.
    return okWith({});
}

} // namespace ks::sim
