// The ten commands of the OSC receiver and the direct command: each pushes its status line, then
// changes the current bank or brightness or calls the event queue its listeners wait on.
// Values come from outside: each is brought into the range its command text allows.
#include "osc/OscReceiver.h"

#include "comm/ConfigMessageQueue.h"
#include "core/Callbacks.h"
#include "core/ViewState.h"
#include "utils/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ks {
namespace {

// 1..top for a value above 0, else 1: the 1-based bank or brightness a command names.
int oneBased(int value, int top)
{
    return value <= 0 ? 1 : std::min(value, top);
}

// 0 at or below 0, 99 above 100, else value - 1: dynamic positions, speeds and modes.
int percentStep(int value)
{
    return value <= 0 ? 0 : (value > 100 ? 99 : value - 1);
}

} // namespace

void OscReceiver::runShow(int bank, int time, int delay, int brightness, int duration)
{
    currentBank = oneBased(bank, 5) - 1;
    brightnessLevel = oneBased(brightness, 6) - 1;
    push("Run show - bank: " + std::to_string(currentBank + 1) + "  time: " + std::to_string(time) +
         " mS  delay: " + std::to_string(delay) + " mS  brightness: " + std::to_string(brightnessLevel + 1) +
         "  duration: " + std::to_string(duration) + " mS");
    onOscRunShow.call(time, delay, duration);
}

void OscReceiver::setBrightness(int level)
{
    brightnessLevel = oneBased(level, 6) - 1;
    push("Brightness " + std::to_string(brightnessLevel + 1));
    onOscBrightness.call(brightnessLevel);
}

void OscReceiver::sendRandom(int delay, int speed, int brightness, int mode)
{
    std::string text = "B0";
    if (delay != -1)
        text += "d" + std::to_string(std::max(delay, 0));
    if (speed != -1)
        text += "s" + std::to_string(speed <= 0 ? 0 : (speed >= 9 ? 7 : speed - 1));
    if (brightness != -1) {
        brightnessLevel = oneBased(brightness, 6) - 1;
        text += "b" + std::to_string(brightnessLevel);
    }
    if (mode != -1)
        text += "m" + std::to_string(mode <= 0 ? 1 : (mode >= 4 ? 3 : mode));
    push("Random cmd: " + text);
    onOscRandom.call(text);
}

void OscReceiver::sendColor(int r1, int g1, int b1, int r2, int g2, int b2)
{
    std::string text;
    for (int value : {r1, g1, b1, r2, g2, b2}) {
        if (!text.empty())
            text += ",";
        text += std::to_string(std::clamp(value, -1, 255));
    }
    push("Set color cmd: " + text);
    onOscColor.call(text);
}

void OscReceiver::setDynamicAB(int type)
{
    const std::string text = type == 1 ? "mA*A" : (type == 2 ? "mB*B" : "mM*M");
    push("Set dynamic AB cmd: " + text);
    onOscDynamic.call(text);
}

void OscReceiver::setDynamicColor(int value, char channel)
{
    const std::string text = std::string("c") + channel + std::to_string(std::clamp(value, 0, 255));
    push("Set dynamic color cmd: " + text);
    onOscDynamic.call(text);
}

void OscReceiver::setDynamicColorWheel(float hue, float value)
{
    // The colour circle at full saturation: the hue wraps, the value is clamped.
    const fw::Color rgb = utils::hsv2rgb(hue, 1.0f, std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f);
    char text[16];
    std::snprintf(text, sizeof text, "c0x%02x%02x%02x", static_cast<int>(rgb.r * 255.0f),
                  static_cast<int>(rgb.g * 255.0f), static_cast<int>(rgb.b * 255.0f));
    push(std::string("Set dynamic color wheel cmd: ") + text);
    onOscDynamic.call(text);
}

void OscReceiver::setDynamicMode(int mode, int sub)
{
    std::string text;
    if (sub == -1)
        text = "B" + std::to_string(percentStep(mode));
    else
        text = "e" + std::to_string(mode <= 0 ? 0 : (mode >= 6 ? 4 : mode - 1)) +
               std::to_string(sub <= 0 ? 0 : std::min(sub, 8) - 1);
    push("Set dynamic mode cmd: " + text);
    onOscDynamic.call(text);
}

void OscReceiver::setDynamicPos(int position)
{
    const std::string text = "S" + std::to_string(percentStep(position));
    push("Set dynamic pos cmd: " + text);
    onOscDynamic.call(text);
}

void OscReceiver::setDynamicSpeed(int speed)
{
    const std::string text = "s" + std::to_string(percentStep(speed));
    push("Set dynamic speed cmd: " + text);
    onOscDynamic.call(text);
}

void OscReceiver::sendDirect(const std::string& command)
{
    // The text goes to the remote as one command line: a line break or any byte outside
    // printable ASCII could end it and carry further commands.
    const bool printable = !command.empty() && std::all_of(command.begin(), command.end(), [](char c) {
        return c >= 0x20 && c <= 0x7e;
    });
    if (!printable) {
        push("Error: direct command refused: one line of printable ASCII expected", 2);
        return;
    }
    onOscDirect.call(command);
}

} // namespace ks
