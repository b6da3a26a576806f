/*
 * Builds a strip from its row count, timing block and colour mode, and compares two strips field
 * by field, index map and flags included.
 */
#include "props/DeviceSegment.h"

namespace ks {

DeviceSegment::DeviceSegment(int32_t resolution, const HardwareParams& hardware, bool wauMode)
    : resolution(resolution), wauMode(wauMode), hardware(hardware)
{
}

bool DeviceSegment::operator==(const DeviceSegment& o) const
{
    return resolution == o.resolution && hardware == o.hardware && indexMap == o.indexMap &&
           indexMapParam == o.indexMapParam && zpoi2 == o.zpoi2 && wauMode == o.wauMode;
}

} // namespace ks
