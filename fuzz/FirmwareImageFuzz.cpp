// Feeds arbitrary bytes as a firmware file the user chose for a pixel prop. Nothing may crash, and
// what is read must hold together: a sound image has records, data and its range in order; its
// description and the pixel prop's answer come whatever the file holds, and an unsound image or
// one another device's identity names is never let through to a pixel prop.
#include "FuzzSupport.h"

#include "comm/FirmwareImage.h"

#include <cstdint>
#include <string>

using namespace ks;
using ks::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const FirmwareImage image = readFirmwareImage(text);
    if (image.isSound()) {
        check(image.records >= 2, "a sound image has data and its end record");
        check(image.dataBytes > 0, "a sound image holds data");
        check(image.lowAddress <= image.highAddress, "the data's range is in order");
        check(image.highAddress <= 0xFFFFFFFFull, "the data lies in the 32-bit address range");
    } else {
        check(!image.problem.empty(), "an unsound image says why");
    }
    check(image.generation == -1 || (image.builtFor == FirmwareImage::Device::PixelProp && image.generation <= 9),
          "only a pixel prop's image names a generation, of one digit");
    check(!image.describe().empty(), "every image is described");
    for (const int generation : {-1, 4, 5}) {
        const std::string refusal = pixelPropRefusal(image, generation);
        if (!image.isSound() || image.builtFor == FirmwareImage::Device::Remote ||
            image.builtFor == FirmwareImage::Device::Rq2Device || image.highAddress >= pixelPropProgramEnd)
            check(!refusal.empty(), "a damaged or foreign image never goes to a pixel prop");
    }
    return 0;
}
