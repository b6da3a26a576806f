#pragma once
// What a firmware file's content tells before any of it is written: whether every line is a sound
// Intel HEX record and the image ends with its end record, where its data lies, and which device
// it is built for. A device's firmware holds the identity text the device answers with ("ZPOI4..."
// from a pixel prop, "HW:RQ2" from an RQ2 device, "KSCTRL" or "HW:KSM-" from a remote), so the text
// found in the image's data names its device; an image naming none is of unknown kind.
// Pure functions: the fuzz target feeds them whatever bytes a file could hold.
#include <cstdint>
#include <filesystem>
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

// The program the other chips this application updates are taken to hold at most: the largest
// nRF52's, for the radio props' Cortex-M0 and nRF52 chips, the remotes' and the Zuvevu Ziv's two.
inline constexpr uint64_t largestChipProgram = 0x100000;

// The largest firmware file taken for an update of `kind` (comm/FirmwareKinds.h) from the file
// `file`: the program its chip holds, as the file carries it. A raw image (a radio prop's, the
// Zuvevu Ziv's second chip's ".fwu") takes a byte for a byte; Intel HEX text (a pixel prop's, a
// remote's, the Zuvevu Ziv's ".lhex") under three characters a byte in 16-byte records, and four
// leave room for shorter records and the address records. A larger file is no firmware of it.
uint64_t maxFirmwareFileBytes(int kind, const std::filesystem::path& file);

} // namespace ks
