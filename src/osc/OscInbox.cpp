#include "osc/OscInbox.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace ks {
namespace {

constexpr std::string_view stopAddress = "/kestrelon/stop";

} // namespace

bool OscInbox::isSetting(const std::string& address)
{
    static constexpr std::array<std::string_view, 11> settings = {
        "/kestrelon/brightness", "/kestrelon/color",    "/kestrelon/dynab",         "/kestrelon/dyncolorr",
        "/kestrelon/dyncolorg",  "/kestrelon/dyncolorb", "/kestrelon/dyncolorwheel", "/kestrelon/dynmode",
        "/kestrelon/dynpos",     "/kestrelon/dynspeed",  "/kestrelon/random",
    };
    return std::find(settings.begin(), settings.end(), address) != settings.end();
}

bool OscInbox::isNeverDropped(const std::string& address)
{
    return address == stopAddress || address == "/kestrelon/blackout" || address == "/kestrelon/standby";
}

bool OscInbox::askForTake()
{
    if (takeAsked || (waiting.empty() && !failure))
        return false;
    takeAsked = true;
    return true;
}

bool OscInbox::put(std::vector<osc::Message> messages)
{
    std::lock_guard lock(mutex);
    for (osc::Message& message : messages) {
        const std::string& address = message.getAddress();
        if (isSetting(address)) {
            std::erase_if(waiting, [&](const osc::Message& older) { return older.getAddress() == address; });
        } else if (waiting.size() >= maxWaiting && !isNeverDropped(address)) {
            ++dropped;
            continue;
        }
        waiting.push_back(std::move(message));
    }
    return askForTake();
}

bool OscInbox::fail(std::string text)
{
    std::lock_guard lock(mutex);
    failure = std::move(text);
    return askForTake();
}

std::vector<osc::Message> OscInbox::take()
{
    std::lock_guard lock(mutex);
    takeAsked = false;
    std::vector<osc::Message> out;
    while (!waiting.empty()) {
        out.push_back(std::move(waiting.front()));
        waiting.pop_front();
        if (out.back().getAddress() == stopAddress)
            break;
    }
    return out;
}

std::optional<std::string> OscInbox::takeFailure()
{
    std::lock_guard lock(mutex);
    auto out = std::move(failure);
    failure.reset();
    return out;
}

size_t OscInbox::takeDropped()
{
    std::lock_guard lock(mutex);
    return std::exchange(dropped, 0);
}

bool OscInbox::empty()
{
    std::lock_guard lock(mutex);
    return waiting.empty();
}

} // namespace ks
