// Commands written into the address path itself, for senders that cannot attach typed
// arguments: "/kestrelon/start/2/time/2000/delay/5000/brightness/1". After the brand word the
// pieces pair up as key and value (the first value of a key wins); "color" and "random" carry
// no value of their own, so their pairs start after them. Values that are not numbers take the
// key's default.
#include "osc/OscReceiver.h"

#include "core/ViewState.h"
#include "utils/SerialUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace ks {
namespace {

using Params = std::map<std::string, std::string>;

int intParam(const Params& params, const std::string& key, int fallback)
{
    const auto it = params.find(key);
    return it == params.end() ? fallback : utils::safeStoi(it->second, fallback);
}

// A seconds key, when present, replaces the milliseconds key.
int millisParam(const Params& params, const std::string& millisKey, const std::string& secondsKey, int fallback)
{
    const auto seconds = params.find(secondsKey);
    if (seconds == params.end())
        return intParam(params, millisKey, fallback);
    const float value = utils::safeStof(seconds->second, 0.0f);
    if (!std::isfinite(value))
        return 0;
    const double ms = std::trunc(double(value) * 1000.0);
    return static_cast<int>(
        std::clamp(ms, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

} // namespace

void OscReceiver::createInlineListener()
{
    std::weak_ptr<OscReceiver> weak = weak_from_this();
    receiver->setInlineListener("kestrelon", [weak](std::string address) {
        if (auto self = weak.lock())
            self->handleInline(address);
    });
}

void OscReceiver::handleInline(const std::string& address)
{
    std::vector<std::string> pieces = utils::split(address, "/");
    if (!pieces.empty())
        pieces.erase(pieces.begin());
    const std::string keyword = pieces.empty() ? std::string() : pieces.front();
    if (keyword == "color" || keyword == "random")
        pieces.erase(pieces.begin());
    Params params;
    for (size_t i = 0; i + 1 < pieces.size(); i += 2)
        params.emplace(pieces[i], pieces[i + 1]);

    const std::string unknown = "Error: " + address + " unknow message";
    if (params.empty()) {
        push(unknown, 2);
        return;
    }
    push("Inline message: " + address);

    const auto get = [&](const std::string& key) { return intParam(params, key, -1); };
    if (keyword == "start") {
        const int brightness = intParam(params, "brightness", -1);
        runShow(intParam(params, "start", 0), millisParam(params, "time", "timeseconds", 0),
                millisParam(params, "delay", "delayseconds", 0), brightness > 0 ? brightness : brightnessLevel + 1,
                millisParam(params, "duration", "durationseconds", -1));
    } else if (keyword == "brightness") {
        setBrightness(get("brightness"));
    } else if (keyword == "color") {
        sendColor(get("r1"), get("g1"), get("b1"), get("r2"), get("g2"), get("b2"));
    } else if (keyword == "dynab") {
        setDynamicAB(get("dynab"));
    } else if (keyword == "dyncolorr" || keyword == "dyncolorg" || keyword == "dyncolorb") {
        setDynamicColor(get(keyword), keyword.back());
    } else if (keyword == "dynmode") {
        setDynamicMode(get("dynmode"), get("pos"));
    } else if (keyword == "dynpos") {
        setDynamicPos(get("dynpos"));
    } else if (keyword == "dynspeed") {
        setDynamicSpeed(get("dynspeed"));
    } else if (keyword == "random") {
        sendRandom(get("delay"), get("speed"), get("brightness"), get("mode"));
    } else {
        push(unknown, 2);
    }
}

} // namespace ks
