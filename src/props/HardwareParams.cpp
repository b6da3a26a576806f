/*
 * Picks the shortest column duration allowed and clamps a requested one to it. clampScaledMicroS
 * scales and passes on to clampMicroS, which caps the value and raises it to the floor from
 * getApplicableLimit; none of them changes the block.
 */
#include "props/HardwareParams.h"

namespace ks {

HardwareParams::HardwareParams(double scaleOne, double defaultLimitMicroS, float ledDensity, int32_t hwType)
    : scaleOne(scaleOne), defaultLimitMicroS(defaultLimitMicroS), limitMicroS(-1.0), ledDensity(ledDensity),
      hwType(hwType)
{
}

double HardwareParams::getApplicableLimit(bool overrideOn, double overrideMicroS) const
{
    // An active override without a positive value falls to the hardware default and skips the
    // user's limit.
    if (overrideOn)
        return overrideMicroS > 0 ? overrideMicroS : defaultLimitMicroS;
    return limitMicroS > 0 ? limitMicroS : defaultLimitMicroS;
}

double HardwareParams::clampMicroS(bool overrideOn, double x, double overrideMicroS) const
{
    double floor = getApplicableLimit(overrideOn, overrideMicroS);
    double capped = capMicroS(x);
    // Written so that a NaN duration (0 / 0 on the way) gives the floor instead of passing through.
    return capped >= floor ? capped : floor;
}

// With scaleOne 420, a = 1, b = 2 and a floor of 285, the scaled 210 becomes 285.
double HardwareParams::clampScaledMicroS(bool overrideOn, double a, double b, double overrideMicroS) const
{
    return clampMicroS(overrideOn, scaleOne * a / b, overrideMicroS);
}

bool HardwareParams::operator==(const HardwareParams& o) const
{
    return scaleOne == o.scaleOne && ledDensity == o.ledDensity && defaultLimitMicroS == o.defaultLimitMicroS &&
           limitMicroS == o.limitMicroS && hwType == o.hwType;
}

} // namespace ks
