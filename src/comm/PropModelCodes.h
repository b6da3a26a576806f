#pragma once
// The prop model of an RQ prop from its hardware code (a letter and three digits, the product
// code it reports) and its LED count; shared by the handles of RQ2 devices and of radio props.
#include "comm/RqProductCodes.h"
#include "props/DeviceSegment.h"

#include <string>

namespace ks {

// Model id of the code: 1 for the first-generation letters, a family's model, the custom model 3
// for another code of the radio-prop line with a known LED count, -1 otherwise.
int modelIdOfHardwareCode(const std::string& code, int bufferSize);
// The merged segment of that model; the custom model gets `bufferSize` LEDs.
DeviceSegment segmentOfHardwareCode(const std::string& code, int bufferSize);

} // namespace ks
