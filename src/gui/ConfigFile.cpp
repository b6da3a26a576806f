/*
 * Writes parameters as text and filters such text before it is imported. check() first looks at
 * each line by itself and collects the good ones, then at each output as a whole, since lines that
 * are fine alone can add up to too many LEDs, and takes the segment lines of such an output out
 * again. The maps passed in are only read; the result carries both the values to import and the
 * refused keys.
 */
#include "gui/ConfigFile.h"

#include "comm/remote/RqFactorySettings.h"
#include "utils/SerialUtils.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace ks::configfile {

namespace {

constexpr int maxOutputLeds = 600;
constexpr int maxOutputs = 3;
constexpr int maxSegments = 16;

bool hasControlCharacter(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Without the cast, a signed char would make the bytes from 0x80 up negative, and names
        // with UTF-8 letters would be refused.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// The allowed range of a light-segment key's value; false for every other key.
bool segmentRange(const std::string& key, int& low, int& high)
{
    // The length comes first, so that key[2] and key[3] exist. "ls0-vmf.3" passes and leaves the
    // name "vmf.3".
    if (key.size() < 5 || key.compare(0, 2, "ls") != 0 || key[3] != '-' || key[2] < '0' || key[2] > '9')
        return false;
    const std::string_view name = std::string_view(key).substr(4);
    const auto starts = [&](std::string_view prefix) {
        return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix;
    };
    if (starts("vmf.") || starts("vmt.")) {
        low = 0;
        high = maxOutputLeds - 1;
        return true;
    }
    if (starts("vmn.") || name == "sz") {
        low = 0;
        high = maxOutputLeds;
        return true;
    }
    return false;
}

int valueOf(const ParamMap& params, const ParamMap& over, const std::string& key)
{
    // The file's value wins over the edited one; a key in neither map reads as -1.
    if (auto it = over.find(key); it != over.end())
        return RqFactorySettings::parseIntText(it->second);
    if (auto it = params.find(key); it != params.end())
        return RqFactorySettings::parseIntText(it->second);
    return -1;
}

// LEDs of output `n`: its leading segments with a positive count, each taking its count or the
// span of its two ends, whichever is more (the configurator recounts a segment from its ends).
// Wide: the device's own values may be anything up to the 32-bit limit.
int64_t outputLeds(const ParamMap& edited, const ParamMap& values, int n)
{
    int64_t sum = 0;
    for (int s = 0; s < maxSegments; ++s) {
        const int64_t count = valueOf(edited, values, RqFactorySettings::lsSubParamName(n, s, "vmn"));
        if (count <= 0)
            break;
        const int64_t from = valueOf(edited, values, RqFactorySettings::lsSubParamName(n, s, "vmf"));
        const int64_t to = valueOf(edited, values, RqFactorySettings::lsSubParamName(n, s, "vmt"));
        // Both ends count: 10 to 19 spans 10, so a count of 5 beside it adds 10. An end that is
        // missing or negative leaves the count alone to decide.
        const int64_t span = from >= 0 && to >= 0 ? std::abs(to - from) + 1 : 0;
        sum += std::max(count, span);
    }
    return sum;
}

} // namespace

std::string format(const ParamMap& params)
{
    std::string text;
    for (const auto& [key, value] : params)
        text += key + ":" + value + "\n";
    return text;
}

bool readsAsNumber(const std::string& text)
{
    size_t end = std::string::npos;
    if (text.find("0x") != std::string::npos)
        utils::safeStoul(text, 0, &end, 16);
    else
        utils::safeStoi(text, 0, &end, 10);
    return end != std::string::npos;
}

Checked check(const std::string& text, const ParamMap& edited, const ParamMap& loaded)
{
    Checked out;
    for (const auto& line : utils::split(text, "\r\n")) {
        const auto pieces = utils::split(line, ":");
        if (pieces.size() != 2 || edited.count(pieces[0]) == 0)
            continue;
        const std::string& key = pieces[0];
        const std::string& value = pieces[1];
        bool good = true;
        if (key == "ustr") {
            good = !hasControlCharacter(value);
        } else {
            const auto held = loaded.find(key);
            // Only the loss of a number is refused: where the device holds text, or loaded lacks
            // the key, this test lets the value pass.
            if (held != loaded.end() && readsAsNumber(held->second) && !readsAsNumber(value))
                good = false;
            int low = 0;
            int high = 0;
            if (good && segmentRange(key, low, high)) {
                // -1 lies below both ranges, so text in a segment key is refused whatever loaded
                // holds.
                const int number = readsAsNumber(value) ? RqFactorySettings::parseIntText(value) : -1;
                good = number >= low && number <= high;
            }
        }
        // On a repeated key the last good line wins; a bad one is listed but leaves an earlier
        // good value in place.
        if (good)
            out.values[key] = value;
        else
            out.refused.push_back(key);
    }
    // An output that the file would take over 600 LEDs keeps its segments as they are.
    for (int n = 0; n < maxOutputs; ++n) {
        if (outputLeds(edited, out.values, n) <= maxOutputLeds)
            continue;
        const std::string prefix = RqFactorySettings::lsParamName(n, "");
        for (auto it = out.values.begin(); it != out.values.end();) {
            int low = 0;
            int high = 0;
            if (it->first.compare(0, prefix.size(), prefix) == 0 && segmentRange(it->first, low, high)) {
                out.refused.push_back(it->first);
                // erase() returns the next entry, hence no ++it here. Keys of the output that
                // segmentRange() does not know stay in the import.
                it = out.values.erase(it);
            } else {
                ++it;
            }
        }
    }
    return out;
}

std::string refusedText(const std::string& fileName, const std::vector<std::string>& refused)
{
    return "Skipped in " + fileName + ": " + RqFactorySettings::keyListText(refused);
}

} // namespace ks::configfile
