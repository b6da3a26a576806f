/*
 * Converts a segment to the live player's text and to and from JSON. Both ways share one set of
 * clamps: toCommand applies them to what it writes, loadSegment to what it reads. In between, the
 * public fields may hold values out of range, and toCommand leaves them as they are. Red in mode
 * 10 at speed 3 becomes c0xff0000e12s3.
 */
#include "live/LiveControlSegment.h"

#include "utils/SafeGet.h"

#include "fw/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ks {

namespace {

// Lowercase, two digits: the channel times 255 in single precision, halves away from zero.
void appendChannel(std::string& out, float channel)
{
    // 0.5 gives 127.5, rounded to 128 and written as 80. Clamping first keeps the number within 0
    // to 255, so two digits and the terminator fill the buffer exactly.
    const long v = std::lround(liveControl::clampChannel(channel) * 255.0f);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02lx", static_cast<unsigned long>(v));
    out += digits;
}

} // namespace

float liveControl::clampChannel(float value)
{
    // Written as a negation because every comparison with NaN is false, which sends NaN to 0 along
    // with the negatives.
    if (!(value > 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

int liveControl::clampMode(int mode)
{
    return std::max(mode, 0);
}

int liveControl::clampSpeed(int speed)
{
    return std::clamp(speed, 0, LiveControlSegment::maxSpeed);
}

void liveControl::clampSegment(LiveControlSegment& segment)
{
    segment.color = Color(clampChannel(segment.color.r), clampChannel(segment.color.g), clampChannel(segment.color.b));
    segment.mode = clampMode(segment.mode);
    segment.speed = clampSpeed(segment.speed);
}

LiveControlSegment::LiveControlSegment(const Color& color_, int mode_, int speed_)
    : color(color_), mode(mode_), speed(speed_)
{
}

bool LiveControlSegment::operator==(const LiveControlSegment& other) const
{
    return color.r == other.color.r && color.g == other.color.g && color.b == other.color.b &&
           mode == other.mode && speed == other.speed;
}

std::string LiveControlSegment::modeCode(int mode)
{
    static const char* const families[] = {"DO", "ST", "PU", "FA", "FL"};
    // The two digits are the mode in base eight: 10 gives 12 and 39 gives 47. The mode must not be
    // negative; toCommand clamps it before calling.
    if (mode < 40)
        return std::to_string(mode / 8) + std::to_string(mode % 8);
    if (mode <= 44)
        return families[mode - 40];
    return "CO";
}

std::string LiveControlSegment::toCommand() const
{
    std::string text = "c0x";
    appendChannel(text, color.r);
    appendChannel(text, color.g);
    appendChannel(text, color.b);
    const int m = liveControl::clampMode(mode);
    text += "e" + modeCode(m);
    if (m != colourMode)
        text += "s" + std::to_string(liveControl::clampSpeed(speed));
    return text;
}

fw::JsonTree LiveControlSegment::toJson() const
{
    fw::JsonTree tree = fw::JsonTree::makeObject();
    tree.addChild(fw::JsonTree::makeReal("r", color.r));
    tree.addChild(fw::JsonTree::makeReal("g", color.g));
    tree.addChild(fw::JsonTree::makeReal("b", color.b));
    tree.addChild(fw::JsonTree("mode", mode));
    tree.addChild(fw::JsonTree("speed", speed));
    return tree;
}

void LiveControlSegment::loadSegment(const fw::JsonTree& tree)
{
    KS_LOG_I("Load segment");
    const float r = utils::safeGet(tree, "r", 0.0f);
    const float g = utils::safeGet(tree, "g", 0.0f);
    const float b = utils::safeGet(tree, "b", 0.0f);
    color = Color(r, g, b);
    mode = utils::safeGet(tree, "mode", mode);
    speed = utils::safeGet(tree, "speed", speed);
    // Stored settings can hold any number, so the ranges are restored before anyone uses the
    // segment.
    liveControl::clampSegment(*this);
}

} // namespace ks
