// Feeds arbitrary bytes as a device configuration file (".fcfg") to the check that decides what
// of it reaches a device's edited parameters. Bytes before the first zero byte are extra
// "key:value" lines the device is taken to list. Nothing may crash, and what passes must hold:
// only keys the device lists, plain values, numbers where the device holds numbers, LED indices
// and counts in range, no output over 600 LEDs, a name without control characters, and what
// passed once passes again whole.
#include "FuzzSupport.h"

#include "comm/remote/RqFactorySettings.h"
#include "gui/ConfigFile.h"
#include "utils/SerialUtils.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace ks;
using ks::fuzz::check;

namespace {

configfile::ParamMap deviceParams()
{
    configfile::ParamMap params = {
        {"ustr", "Bob"},          {"pid", "0x52393939"},    {"vmin", "3.3"},         {"buf-sz", "100"},
        {"ab-pos", "0x00000032"}, {"brcfg", "0x00007FFF"},  {"w2sleep", "0x001B7740"}, {"ls0-tp", "0x00020001"},
        {"ls0-cfg", "0x000202FF"}, {"ls0-sz", "100"},        {"ls1-sz", "0"},          {"ls2-sz", "0"},
    };
    for (int n = 0; n < 3; ++n)
        for (int s = 0; s < 16; ++s)
            for (const char* name : {"vmn", "vmf", "vmt"})
                params[RqFactorySettings::lsSubParamName(n, s, name)] = "0";
    params["ls0-vmn.0"] = "100";
    params["ls0-vmt.0"] = "99";
    return params;
}

int read(const configfile::ParamMap& params, const std::string& key)
{
    const auto it = params.find(key);
    return it == params.end() ? -1 : RqFactorySettings::parseIntText(it->second);
}

// LEDs of output `n` as the configurator counts them: the leading segments with a positive
// count, each the larger of its count and the span of its ends.
int64_t outputLeds(const configfile::ParamMap& params, int n)
{
    int64_t sum = 0;
    for (int s = 0; s < 16; ++s) {
        const int64_t count = read(params, RqFactorySettings::lsSubParamName(n, s, "vmn"));
        if (count <= 0)
            break;
        const int64_t from = read(params, RqFactorySettings::lsSubParamName(n, s, "vmf"));
        const int64_t to = read(params, RqFactorySettings::lsSubParamName(n, s, "vmt"));
        sum += std::max<int64_t>(count, from >= 0 && to >= 0 ? std::abs(to - from) + 1 : 0);
    }
    return sum;
}

bool hasControlCharacter(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.find('\0');
    const std::string text = zero == std::string::npos ? input : input.substr(zero + 1);

    auto loaded = deviceParams();
    if (zero != std::string::npos)
        for (const auto& line : utils::split(input.substr(0, zero), "\r\n"))
            if (const auto pieces = utils::split(line, ":"); pieces.size() == 2)
                loaded[pieces[0]] = pieces[1];
    const auto& edited = loaded;
    bool withinLimit = true;
    for (int n = 0; n < 3; ++n)
        withinLimit = withinLimit && outputLeds(edited, n) <= 600;

    const auto checked = configfile::check(text, edited, loaded);
    auto merged = edited;
    for (const auto& [key, value] : checked.values) {
        check(edited.count(key) == 1, "only listed keys pass");
        check(!value.empty() && value.find(':') == std::string::npos, "a value is one plain piece");
        check(value.find_first_of("\r\n") == std::string::npos, "a value holds no line end");
        // The name is text even when it looks like a number.
        if (key == "ustr")
            check(!hasControlCharacter(value), "the name holds no control character");
        else if (configfile::readsAsNumber(loaded.at(key)))
            check(configfile::readsAsNumber(value), "a number stays a number");
        // "ls<digit>-vmf.<..>", "-vmt.", "-vmn." and "ls<digit>-sz".
        const bool strip = key.size() > 4 && key.starts_with("ls") && key[2] >= '0' && key[2] <= '9' && key[3] == '-';
        const std::string name = strip ? key.substr(4) : "";
        const auto named = [&](const char* prefix) { return name.size() > 4 && name.starts_with(prefix); };
        const bool index = named("vmf.") || named("vmt.");
        const bool count = named("vmn.") || name == "sz";
        if (index || count) {
            const int number = RqFactorySettings::parseIntText(value);
            check(number >= 0 && number <= (index ? 599 : 600), "LED indices and counts stay in range");
        }
        merged[key] = value;
    }
    if (withinLimit)
        for (int n = 0; n < 3; ++n)
            check(outputLeds(merged, n) <= 600, "no output goes past 600 LEDs");

    const auto again = configfile::check(configfile::format(checked.values), edited, loaded);
    check(again.values == checked.values && again.refused.empty(), "what passed passes again whole");
    configfile::refusedText("fuzz.fcfg", checked.refused);
    return 0;
}
