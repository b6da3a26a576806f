#pragma once
// What a firmware file's content tells before any of it is written: whether every line is a sound
// Intel HEX record and the image ends with its end record, where its data lies, and which device
// it is built for. A device's firmware holds the identity text the device answers with ("ZPOI4..."
// from a pixel prop, "HW:RQ2" from an RQ2 device, "KSCTRL" or "HW:KSM-" from a remote), so the text
// found in the image's data names its device; an image naming none is of unknown kind.
// Pure functions: the fuzz target feeds them whatever bytes a file could hold.
#include <cstdint>
#include <string>

namespace ks {

struct FirmwareImage {
    enum class Device { Unknown, PixelProp, Rq2Device, Remote };

    // Empty when the image is sound; else what is wrong and on which line.
    std::string problem;
    size_t records = 0;
    uint64_t dataBytes = 0;
    // The first and the last address that data is written to; both 0 without data.
    uint64_t lowAddress = 0;
    uint64_t highAddress = 0;
    Device builtFor = Device::Unknown;
    // Of a pixel prop's image: the generation its identity text names; -1 when it names none or
    // more than one.
    int generation = -1;

    bool isSound() const { return problem.empty(); }
    // "pixel prop firmware (generation 4), 4096 bytes at 0x00000000-0x00000FFF"
    std::string describe() const;
};

// Reads the firmware file's text: its lines cut at every CR and LF, empty ones dropped, as they
// are sent to a boot loader.
FirmwareImage readFirmwareImage(const std::string& text);

// Why the image must not go to a pixel prop's main chip, or empty when it may. `propGeneration`
// is the prop's own when it told it, else -1.
std::string pixelPropRefusal(const FirmwareImage& image, int propGeneration);

// A pixel prop's main chip takes program data below this address; data beyond it belongs to
// another chip (or to a configuration or EEPROM area no pixel prop firmware writes).
inline constexpr uint64_t pixelPropProgramEnd = 0x100000;

// The largest firmware file taken for any device. No device's chip holds more program than the
// pixel prop's main chip (up to pixelPropProgramEnd); an Intel HEX text of that in 16-byte records
// takes under three characters per byte, and four leave room for shorter records and the address
// records (the radio props' Base64 lines take under two). A larger file is no firmware.
inline constexpr uint64_t maxFirmwareFileBytes = 4 * pixelPropProgramEnd;

} // namespace ks
