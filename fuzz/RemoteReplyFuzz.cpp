// Feeds arbitrary bytes to the remote reply parser: the first byte chooses the echo mode, the text
// up to the first line feed is the command, the rest the reply. It must never crash, and the flags
// and lines must agree with each other whatever came.
#include "comm/remote/RemoteCmdList.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool noEcho = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t cut = text.find('\n');
    const std::string command = cut == std::string::npos ? text : text.substr(0, cut);
    const std::string reply = cut == std::string::npos ? std::string() : text.substr(cut + 1);

    const ks::RemoteCmdList list(command, reply, noEcho);
    check(!(list.returned && list.noResponse));
    check(!list.ok || list.returned);
    check(list.lines.empty() || list.returned);
    check(list.error.empty() || list.returned);
    check(list.reply == reply && list.command == command);
    for (const auto& line : list.lines) {
        const bool hasPrompt = line.raw.find('>') != std::string::npos;
        check(line.raw == (hasPrompt ? line.name + ">" + line.rest : line.name));
        check(line.name.find('>') == std::string::npos);
        check(line.raw.find_first_of("\r\n") == std::string::npos);
        check(line.name != "CFG" || (line.params.empty() && line.cfg == line.rest));
        for (const auto& [key, value] : line.params) {
            check(line.getValue(key).size() <= line.rest.size());
            line.getValueInt(key, -1);
            line.getValueFloat(key);
            line.getValueHex(key);
        }
    }
    list.getLinesBySlaveRole();
    list.getLine("INF");
    list.isCommand("minfo");
    return 0;
}
