// Feeds arbitrary floats and doubles (the input's bytes taken as their bit patterns: NaN,
// infinities, huge and subnormal values included) to the colour helpers and to the conversions
// that make and read an element's export record. Each must return, with its result in range:
// colours in 0..1, bytes in 0..255, column times within their floor and cap, counts and
// integers within 32 bits.
#include "FuzzSupport.h"

#include "elements/EffectHelpers.h"
#include "elements/ElementData.h"
#include "props/DeviceSegment.h"
#include "props/HardwareParams.h"
#include "utils/Color.h"
#include "utils/Numbers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

using namespace ks;
using ks::fuzz::check;

namespace {

// Cuts the input into values one after another. Once the bytes run out, values are filled up with
// zeros, so an input of any length drives the whole test.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    template <typename T>
    T take()
    {
        T value{};
        // The inner min stops the subtraction from wrapping when at_ is already past the end. With
        // 3 bytes left, a float gets those 3 and keeps 0 in its last byte.
        const size_t n = std::min(sizeof(T), size_ - std::min(size_, at_));
        std::memcpy(&value, data_ + at_, n);
        at_ += sizeof(T);
        return value;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

bool unit(float x, float slack = 0.0f)
{
    // NaN fails both comparisons, so a NaN result counts as out of range.
    return x >= -slack && x <= 1.0f + slack;
}

bool unitColor(const fw::Color& c, float slack = 0.0f)
{
    return unit(c.r, slack) && unit(c.g, slack) && unit(c.b, slack);
}

void colours(Reader& in)
{
    const float r = in.take<float>(), g = in.take<float>(), b = in.take<float>();
    // -1 lies outside 0..1, so an output rgbToHsv forgets to write fails the check.
    float h = -1, s = -1, v = -1;
    utils::rgbToHsv(r, g, b, h, s, v);
    check(unit(h) && unit(s) && unit(v), "rgbToHsv gives h, s and v in 0..1");

    const float hue = in.take<float>(), sat = in.take<float>(), val = in.take<float>();
    check(unitColor(utils::hsv2rgb(hue, sat, val)), "hsv2rgb gives channels in 0..1");
    const fw::Color smooth = utils::hsv2rgbSmooth(hue, sat, val);
    // The wheel's own positions; it takes others as given.
    if (unit(hue) && unit(sat) && unit(val))
        check(unitColor(smooth, 1e-6f), "hsv2rgbSmooth of a wheel position gives channels in 0..1");

    utils::colorToWheelPos(r, g, b, h, s, v);
    check(unit(h) && unit(s) && unit(v), "colorToWheelPos gives h, s and v in 0..1");
    check(unit(utils::inverseSmoothstep(in.take<int>())), "inverseSmoothstep in 0..1");

    // Again a start value that no valid channel can have.
    int channels[3] = {-1, -1, -1};
    const std::string text = utils::colorToString({r, g, b});
    check(std::sscanf(text.c_str(), "%d, %d, %d", &channels[0], &channels[1], &channels[2]) == 3,
          "colorToString gives three numbers");
    for (int c : channels)
        check(c >= 0 && c <= 255, "colorToString channels in 0..255");

    const fw::Color a{r, g, b}, other{hue, sat, val};
    const float t = in.take<float>();
    // The helpers run on whatever came in, NaN and infinities included, since they must return for
    // those too. Their results are judged only when the inputs were in 0..1; the slack of 1e-6
    // leaves room for float rounding.
    const fw::Color wau = utils::simulateWauColor(a);
    const fw::Color gray = utils::grayOf(a);
    const fw::Color mixed = utils::mixColor(a, other, t);
    if (unitColor(a)) {
        check(unitColor(wau, 1e-6f), "simulateWauColor of a colour in 0..1 stays in 0..1");
        check(unitColor(gray, 1e-6f), "grayOf a colour in 0..1 stays in 0..1");
        if (unitColor(other) && unit(t))
            check(unitColor(mixed, 1e-6f), "mixColor of colours in 0..1 stays in 0..1");
    }
}

void integers(Reader& in)
{
    const double d = in.take<double>();
    const int32_t t = utils::truncToInt32(d);
    const int32_t r = utils::roundToInt32(d);
    check(effects::truncToInt(d) == t, "both truncations agree");
    // NaN has to be sorted out first: it compares false with both limits and would land in the
    // last branch, whose checks it cannot meet.
    if (std::isnan(d)) {
        check(t == 0 && r == 0, "NaN converts to 0");
    } else if (d >= 2147483647.0) {
        check(t == INT32_MAX && r == INT32_MAX, "large values stop at the top");
    } else if (d <= -2147483648.0) {
        check(t == INT32_MIN && r == INT32_MIN, "small values stop at the bottom");
    } else {
        // The first condition forbids moving away from 0, the second losing a whole unit: -2.7
        // must give -2, as -3 is larger in size and -1 is 1.7 away.
        check(std::fabs(static_cast<double>(t)) <= std::fabs(d) && std::fabs(d - t) < 1.0, "trunc goes towards 0");
        // An exact half may go either way: 2.5 passes as 2 or as 3.
        check(std::fabs(d - r) <= 0.5, "round goes to the nearest");
    }
}

void columnTimes(Reader& in)
{
    HardwareParams hw(1840.0, 1000.0, 96.0f, 4);
    // The device's own limit is arbitrary as well, so the floor must come out positive even from
    // NaN, zero or a negative limit.
    hw.limitMicroS = in.take<double>();
    const bool overrideOn = in.take<uint8_t>() & 1;
    const double overrideMicroS = in.take<double>();
    const double x = in.take<double>(), a = in.take<double>(), b = in.take<double>();
    const double floor = hw.getApplicableLimit(overrideOn, overrideMicroS);
    check(floor > 0, "a column-time floor is positive");
    // The floor may lie above maxMicroS. Then it wins, and the only column time accepted is the
    // floor itself.
    const double top = std::max(floor, HardwareParams::maxMicroS);
    const double clamped = hw.clampMicroS(overrideOn, x, overrideMicroS);
    check(clamped >= floor && clamped <= top, "clampMicroS lies between floor and cap");
    const double scaled = hw.clampScaledMicroS(overrideOn, a, b, overrideMicroS);
    check(scaled >= floor && scaled <= top, "clampScaledMicroS lies between floor and cap");

    const int32_t start = in.take<int32_t>(), end = in.take<int32_t>();
    const double columnMicroS = in.take<double>();
    // Holds for an end before the start and for a column time of 0 or NaN too.
    check(exportColumnCount(start, end, columnMicroS) >= 1, "a record plays at least one column");
}

void columnBytes(Reader& in)
{
    // Widths 0 to 4, so a surface without columns is tried as well.
    const int width = in.take<uint8_t>() % 5;
    const DeviceSegment segment(in.take<uint8_t>() % 4, HardwareParams());
    fw::Color colors[4];
    // Values in braces are evaluated left to right, so r, g and b take their bytes in that order.
    for (auto& c : colors)
        c = {in.take<float>(), in.take<float>(), in.take<float>()};
    const Surface surface = effects::columnSurface(width, segment, [&](int32_t x) { return colors[x % 4]; });
    auto expected = [](float c) -> int {
        // Written as a negation so that NaN gives 0 along with zero and negative values.
        if (!(c > 0.0f))
            return 0;
        // The fraction is cut off, not rounded: 0.5 x 255 is 127.5 and gives 127.
        return c >= 1.0f ? 255 : static_cast<int>(std::trunc(c * 255.0f));
    };
    for (int x = 0; x < surface.getWidth(); ++x)
        for (int y = 0; y < surface.getHeight(); ++y) {
            const uint8_t* px = surface.getData(ivec2(x, y));
            const fw::Color& c = colors[x % 4];
            check(px[0] == expected(c.r) && px[1] == expected(c.g) && px[2] == expected(c.b),
                  "column bytes are the channels x 255, clamped");
        }
    // Nothing is checked here beyond the call returning for any pair of 64-bit numbers and any
    // colour.
    effects::setRgbLine(in.take<int64_t>(), "AB", in.take<int64_t>(), colors[0]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The four parts share one reader, so their order decides which bytes each gets: colours uses
    // the first 32, integers the next 8. Adding or moving a take changes what stored inputs mean
    // to everything after it.
    Reader in(data, size);
    colours(in);
    integers(in);
    columnTimes(in);
    columnBytes(in);
    return 0;
}
