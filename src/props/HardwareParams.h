#pragma once
// The timing block of one LED strip: how long one image column lasts on the hardware and the
// bounds every column duration is clamped to before it reaches an export. A plain value.
#include <cstdint>

namespace ks {

struct HardwareParams {
    // Built with no user limit; the limit is set later through the prop model.
    HardwareParams() = default;
    HardwareParams(double scaleOne, double defaultLimitMicroS, float ledDensity, int32_t hwType);

    double getScaleOne() const { return scaleOne; }
    double getLimitMicroS() const { return limitMicroS; }
    float getLedDensity() const { return ledDensity; }
    int32_t getHwType() const { return hwType; }
    void setScaleOne(double v) { scaleOne = v; }
    void setLimitMicroS(double v) { limitMicroS = v; }
    void setLedDensity(float v) { ledDensity = v; }
    void setHwType(int32_t v) { hwType = v; }

    // Anything but a first-generation script device.
    bool hasHwType() const { return hwType != 0; }
    // Hardware whose Zpoi text is compiled into the compact show form.
    bool isZpoi() const { return hwType >= 2 && hwType <= 11; }
    bool isZpoiNot5or6() const { return isZpoi() && hwType != 5 && hwType != 6; }

    static constexpr double maxMicroS = 61500.0;
    double getMaxMicroS() const { return maxMicroS; }

    // The shortest column duration allowed: an element's own override first, then the user's
    // limit, then the hardware default.
    double getApplicableLimit(bool overrideOn, double overrideMicroS) const;
    double divideByScaleOne(double a, double b) const { return a / scaleOne * b; }
    double multiplyByScaleOne(double a, double b) const { return a * scaleOne / b; }
    // Caps at maxMicroS, then raises to the floor; a floor above the cap wins, NaN gives the floor.
    double clampScaledMicroS(bool overrideOn, double a, double b, double overrideMicroS) const;
    double clampMicroS(bool overrideOn, double x, double overrideMicroS) const;
    double capMicroS(double x) const { return x > maxMicroS ? maxMicroS : x; }

    // A call with the flag in another position would still compile through numeric
    // conversions; these make it a compile error instead.
    template <typename B>
    double getApplicableLimit(B, double) const = delete;
    template <typename B>
    double clampScaledMicroS(B, double, double, double) const = delete;
    template <typename B>
    double clampMicroS(B, double, double) const = delete;

    bool operator==(const HardwareParams& o) const;
    bool operator!=(const HardwareParams& o) const { return !(*this == o); }

    // Defaults are those of the default model entry's strip.
    double scaleOne = 1840.0;
    double defaultLimitMicroS = 1000.0;
    // -1: no user limit; any value not above 0 counts as none.
    double limitMicroS = -1.0;
    float ledDensity = 96.0f;
    int32_t hwType = -1;
};

} // namespace ks
