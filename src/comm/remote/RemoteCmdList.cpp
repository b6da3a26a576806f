/*
 * Turns the text a remote sent back into flags and lines that callbacks can query. The list
 * constructor judges a reply by its ends: the echo must match the command, and the prompt of the
 * last line decides ok and error. The kept lines become RemoteCmdLine objects, split into a name
 * and pairs, which the getters search and return as copies.
 */
#include "comm/remote/RemoteCmdList.h"

#include "fw/Log.h"
#include "utils/SerialUtils.h"

#include <tuple>

namespace ks {

RemoteCmdLine::RemoteCmdLine(const std::string& line) : raw(line)
{
    std::tie(name, rest) = utils::splitOnce(line, '>');
    if (name == "CFG") {
        cfg = rest;
        return;
    }
    for (const auto& pairText : utils::split(rest, ";"))
        params.push_back(utils::splitOnce(pairText, ':'));
}

std::string RemoteCmdLine::getValue(const std::string& key) const
{
    for (const auto& [k, v] : params)
        if (k == key)
            return v;
    return {};
}

int RemoteCmdLine::getValueInt(const std::string& key, int defaultValue) const
{
    return utils::safeStoi(getValue(key), defaultValue);
}

float RemoteCmdLine::getValueFloat(const std::string& key) const
{
    return utils::safeStof(getValue(key), 0.0f);
}

uint64_t RemoteCmdLine::getValueHex(const std::string& key) const
{
    return utils::safeStoul(getValue(key), 0, nullptr, 16);
}

void RemoteCmdLine::print() const
{
    std::string text = name + " - ";
    for (const auto& [k, v] : params)
        text += " | " + k + " : " + v;
    KS_LOG_I(text);
}

RemoteCmdList::RemoteCmdList(const std::string& command, const std::string& reply, bool noEcho)
    : reply(reply), command(command)
{
    if (reply.empty()) {
        noResponse = true;
        return;
    }
    std::vector<std::string> texts = utils::split(reply, "\r\n");
    // An echo and a final line are needed, or just the final line when the remote does not echo.
    const size_t least = noEcho ? 1 : 2;
    if (texts.size() < least) {
        // Without an echo only an empty list gets here, and then no flag is set.
        noResponse = texts.size() == 1;
        return;
    }
    size_t first = 0;
    if (!noEcho) {
        // Lines of another command's reply are not this one's.
        if (texts[0] != command)
            return;
        first = 1;
    }
    const std::string& last = texts.back();
    const auto [prompt, status] = utils::splitOnce(last, '>');
    returned = true;
    if (prompt == "CMD") {
        // The closing prompt line is left out: an echo, "INF>HW:2;DT:5" and "CMD>OK" keep just the
        // INF line.
        for (size_t i = first; i + 1 < texts.size(); ++i)
            lines.emplace_back(texts[i]);
        ok = status == "OK";
        if (!ok)
            error = status;
        return;
    }
    // This is set for a "CFG" reply too, so success must be read from ok and not from an empty
    // error.
    error = last;
    if (prompt == "CFG") {
        // Here the last line is kept as well, because it carries configuration data itself.
        for (size_t i = first; i < texts.size(); ++i)
            lines.emplace_back(texts[i]);
        ok = true;
    } else if (prompt == "HRQ") {
        // Such a reply counts as returned but is not ok, and its lines stay empty.
        KS_LOG_I("HSWR NOT RETURN OK");
    }
}

RemoteCmdLine RemoteCmdList::getFirstLine() const
{
    return lines.empty() ? RemoteCmdLine() : lines.front();
}

RemoteCmdLine RemoteCmdList::getLine(const std::string& lineName) const
{
    for (const auto& line : lines)
        if (line.name == lineName)
            return line;
    return {};
}

std::vector<RemoteCmdLine> RemoteCmdList::getLines(const std::string& lineName) const
{
    std::vector<RemoteCmdLine> out;
    for (const auto& line : lines)
        if (line.name == lineName)
            out.push_back(line);
    return out;
}

std::vector<RemoteCmdLine> RemoteCmdList::getLinesBySlaveRole() const
{
    std::vector<RemoteCmdLine> out;
    for (const auto& line : lines) {
        const std::string role = line.getValue("R");
        if (role == "slave" || role == "s")
            out.push_back(line);
    }
    return out;
}

bool RemoteCmdList::isCommand(const std::string& text) const
{
    // The match may lie anywhere, so "ping" is also found in "gping 0".
    return command.find(text) != std::string::npos;
}

} // namespace ks
