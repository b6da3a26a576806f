// The address table of the OSC receiver: 21 addresses under "/kestrelon/", each reading its
// typed arguments (an argument of another type, or -1, counts as not given) and calling a
// command or an event queue. Only "start", "start/seconds", "random" and "direct" report
// arguments of a wrong type.
#include "osc/OscReceiver.h"

#include "osc/OscArguments.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/ViewState.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace ks {
namespace {

using osc::ArgType;
using osc::Message;

// Milliseconds, truncated and held within int.
int millisOf(double seconds)
{
    // The clamp comes before the cast because converting a double outside the int range is
    // undefined. 1.2345 s gives 1234, and 3000000 s is held at 2147483647.
    const double ms = std::trunc(seconds * 1000.0);
    return static_cast<int>(std::clamp(ms, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// Whole or fractional seconds in milliseconds.
std::optional<int> secondsArg(const Message& message, size_t index)
{
    // The two reads exclude each other by argument type, so a sender may mix whole and fractional
    // seconds within one message.
    if (auto whole = givenInt(message, index))
        return millisOf(*whole);
    if (auto fraction = givenFloat(message, index))
        return millisOf(*fraction);
    return std::nullopt;
}

// A missing argument, one of another type and an explicit -1 all end in the fallback, so a sender
// can skip a middle argument by sending -1.
int intOr(const Message& message, size_t index, int fallback)
{
    return givenInt(message, index).value_or(fallback);
}

} // namespace

// Needs an object already owned by a shared_ptr, because weak_from_this gives an empty pointer
// otherwise and each listener would then do nothing.
void OscReceiver::createListener()
{
    std::weak_ptr<OscReceiver> weak = weak_from_this();
    // The receiver's listeners may outlive this object until its pending receive ends.
    auto listen = [this, weak](const std::string& address, std::function<void(OscReceiver&, const Message&)> body) {
        // The stored closure holds only the weak pointer and the body; `this` is used just while
        // registering. The locked pointer keeps the object alive until the body returns.
        receiver->setListener(address, [weak, body = std::move(body)](const Message& message) {
            if (auto self = weak.lock())
                body(*self, message);
        });
    };
    // For addresses that carry no arguments: whatever is attached is ignored, the event goes out
    // first and the line is pushed after it.
    auto signal = [&](const std::string& address, std::function<void()> emit, const std::string& line) {
        listen(address, [emit = std::move(emit), line](OscReceiver& self, const Message&) {
            emit();
            self.push(line);
        });
    };

    listen("/kestrelon/start", [](OscReceiver& self, const Message& m) {
        // The result of the check is not used: a wrong type is reported, and the show still runs
        // with the default for that argument.
        for (size_t i = 0; i < m.getNumArgs(); ++i)
            self.isArgType(m[i], ArgType::INTEGER_32);
        // Bank, time, delay, brightness and duration, in the order of the inline form. The
        // defaults for bank and brightness are read when the message is handled, not when the
        // listener is registered.
        self.runShow(intOr(m, 0, currentBank + 1), intOr(m, 1, 0), intOr(m, 2, 0), intOr(m, 3, brightnessLevel + 1),
                     intOr(m, 4, -1));
    });
    listen("/kestrelon/start/seconds", [](OscReceiver& self, const Message& m) {
        for (size_t i = 0; i < m.getNumArgs(); ++i) {
            // Time, delay and duration may be whole or fractional; bank and brightness must be
            // integers.
            if (i == 1 || i == 2 || i == 4)
                self.isArgType(m[i], {ArgType::INTEGER_32, ArgType::FLOAT});
            else
                self.isArgType(m[i], ArgType::INTEGER_32);
        }
        // Arguments 2, 1.5, 3, -1 give bank 2, time 1500, delay 3000, the current brightness level
        // plus one, and -1 for the absent duration.
        self.runShow(intOr(m, 0, currentBank + 1), secondsArg(m, 1).value_or(0), secondsArg(m, 2).value_or(0),
                     intOr(m, 3, brightnessLevel + 1), secondsArg(m, 4).value_or(-1));
    });
    listen("/kestrelon/stop", [](OscReceiver& self, const Message&) {
        postAction(action::StopToShowStart);
        self.push("Stop show");
    });
    signal("/kestrelon/newpair", [] { onOscPairing.call(true); }, "New pairing");
    signal("/kestrelon/addtogroup", [] { onOscPairing.call(false); }, "Pairing - add to group");
    signal("/kestrelon/stoppair", [] { onOscStopPairing.call(); }, "Pairing - stop");
    signal("/kestrelon/ping", [] { onOscPing.call(); }, "Ping");
    signal("/kestrelon/blackout", [] { onOscBlackout.call(); }, "Blackout");
    signal("/kestrelon/standby", [] { onOscStandby.call(); }, "Standby");
    listen("/kestrelon/color", [](OscReceiver& self, const Message& m) {
        self.sendColor(intOr(m, 0, -1), intOr(m, 1, -1), intOr(m, 2, -1), intOr(m, 3, -1), intOr(m, 4, -1),
                       intOr(m, 5, -1));
    });
    listen("/kestrelon/dynab", [](OscReceiver& self, const Message& m) { self.setDynamicAB(intOr(m, 0, -1)); });
    // The channel letter completes the address and is captured by value, since the loop variable
    // is gone by the time a message arrives.
    for (char channel : {'r', 'g', 'b'})
        listen(std::string("/kestrelon/dyncolor") + channel, [channel](OscReceiver& self, const Message& m) {
            self.setDynamicColor(intOr(m, 0, -1), channel);
        });
    // Read as floats only, so an integer argument counts as absent here and becomes -1.
    listen("/kestrelon/dyncolorwheel", [](OscReceiver& self, const Message& m) {
        self.setDynamicColorWheel(givenFloat(m, 0).value_or(-1.0f), givenFloat(m, 1).value_or(-1.0f));
    });
    // With one argument the second value passed is -1, the same as when the inline form has no
    // "pos".
    listen("/kestrelon/dynmode",
           [](OscReceiver& self, const Message& m) { self.setDynamicMode(intOr(m, 0, -1), intOr(m, 1, -1)); });
    listen("/kestrelon/dynpos", [](OscReceiver& self, const Message& m) { self.setDynamicPos(intOr(m, 0, -1)); });
    listen("/kestrelon/dynspeed", [](OscReceiver& self, const Message& m) { self.setDynamicSpeed(intOr(m, 0, -1)); });
    listen("/kestrelon/brightness", [](OscReceiver& self, const Message& m) { self.setBrightness(intOr(m, 0, -1)); });
    listen("/kestrelon/random", [](OscReceiver& self, const Message& m) {
        for (size_t i = 0; i < m.getNumArgs(); ++i)
            self.isArgType(m[i], ArgType::INTEGER_32);
        // Delay, speed, brightness and mode, in the order the inline form passes them by name.
        self.sendRandom(intOr(m, 0, -1), intOr(m, 1, -1), intOr(m, 2, -1), intOr(m, 3, -1));
    });
    listen("/kestrelon/direct", [](OscReceiver& self, const Message& m) {
        // The count is tested first because indexing an empty message throws.
        if (m.getNumArgs() >= 1 && self.isArgType(m[0], ArgType::STRING))
            self.sendDirect(m.getString(0));
    });
}

} // namespace ks
