/*
 * Parses Intel HEX text into a FirmwareImage, judges whether that image may go to a pixel prop,
 * and limits firmware file sizes. readFirmwareImage checks the lines in order up to the first bad
 * one and collects the data as address and bytes pairs, in which findIdentity then looks for the
 * identity texts. A non-empty problem marks the image unsound; describe and pixelPropRefusal test
 * it first, since the other fields then cover only what was read before the bad line. The size
 * limit needs no parsed image, only the kind and the file's extension.
 */
#include "comm/FirmwareImage.h"

#include "comm/BootLoaderReplies.h"
#include "comm/FirmwareKinds.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace ks {
namespace {

using Device = FirmwareImage::Device;

constexpr uint64_t addressLimit = 0xFFFFFFFFull;

// The identity texts of the devices, as their firmware answers "v" or "minfo" with them.
struct Tag {
    const char* text;
    Device device;
};
// Order is free here: findIdentity looks for each text and settles the precedence between devices
// afterwards.
constexpr Tag tags[] = {
    {"HW:KSC-", Device::Remote}, {"KSCTRL", Device::Remote},  {"HW:KSM-", Device::Remote},
    {"HW:radu-", Device::Remote}, {"HW:RQ2", Device::Rq2Device}, {"ZPOI", Device::PixelProp},
};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The record's bytes after its start code; false when the line is no record.
bool recordBytes(const std::string& line, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    // The shortest record is a colon and five bytes in hex, 11 characters, as in ":00000001FF".
    // The evenness test also keeps line[i + 1] below within the line.
    if (line.size() < 11 || line[0] != ':' || (line.size() - 1) % 2 != 0)
        return false;
    for (size_t i = 1; i < line.size(); i += 2) {
        const int high = hexDigit(line[i]);
        const int low = hexDigit(line[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

std::string hexAddress(uint64_t address)
{
    char text[24]; // "0x", up to 16 digits
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(address));
    return text;
}

// The devices the data's identity texts name, searched in runs of adjacent data: a text may
// span two records.
void findIdentity(std::vector<std::pair<uint64_t, std::string>>& pieces, FirmwareImage& image)
{
    // Records may come in any address order, so sorting is what brings adjacent data together;
    // pieces with the same start keep their file order.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Indexed by the Device value minus 1, as Unknown is 0. A new Device needs a larger array.
    bool found[3] = {false, false, false};
    int generation = -1;
    bool generations = false;
    const auto search = [&](const std::string& run) {
        for (const Tag& tag : tags) {
            // One hit settles a remote or an RQ2 device, but every "ZPOI" is visited, because a
            // later one may name another generation.
            for (size_t at = run.find(tag.text); at != std::string::npos; at = run.find(tag.text, at + 1)) {
                found[static_cast<int>(tag.device) - 1] = true;
                if (tag.device != Device::PixelProp)
                    break;
                // 4 is the length of "ZPOI". Without a digit after it the device still counts as
                // found, only the generation stays open.
                const size_t digit = at + 4;
                if (digit < run.size() && run[digit] >= '0' && run[digit] <= '9') {
                    const int named = run[digit] - '0';
                    // With "ZPOI4" and "ZPOI5" in one image this turns true and stays so, and the
                    // generation is reported as -1.
                    generations = generations || (generation >= 0 && generation != named);
                    generation = named;
                }
            }
        }
    };
    std::string run;
    uint64_t runEnd = 0;
    for (auto& [address, bytes] : pieces) {
        // A gap or an overlap ends the run. 16 bytes at 0x100 set runEnd to 0x110, so a piece at
        // 0x110 is appended and a text across the two is found.
        if (run.empty() || address != runEnd) {
            search(run);
            run.clear();
        }
        run += bytes;
        runEnd = address + bytes.size();
    }
    // The loop searches a run only when the next one starts, so the last is still due.
    search(run);
    // A remote's firmware may name the props it serves; a prop's firmware has no reason to hold
    // the remote's own identity.
    if (found[static_cast<int>(Device::Remote) - 1])
        image.builtFor = Device::Remote;
    else if (found[static_cast<int>(Device::Rq2Device) - 1])
        image.builtFor = Device::Rq2Device;
    else if (found[static_cast<int>(Device::PixelProp) - 1]) {
        image.builtFor = Device::PixelProp;
        image.generation = generations ? -1 : generation;
    }
}

} // namespace

FirmwareImage readFirmwareImage(const std::string& text)
{
    FirmwareImage image;
    const std::vector<std::string> lines = boot::splitFirmwareLines(text);
    std::vector<std::pair<uint64_t, std::string>> pieces;
    std::vector<uint8_t> bytes;
    uint64_t base = 0;
    bool ended = false;
    size_t number = 0;
    for (const std::string& line : lines) {
        ++number;
        // The number counts the lines splitFirmwareLines returned, starting at 1.
        const auto fail = [&](const std::string& why) { image.problem = "line " + std::to_string(number) + " " + why; };
        if (ended) {
            fail("comes after the end record");
            break;
        }
        if (!recordBytes(line, bytes)) {
            fail("is not an Intel HEX record");
            break;
        }
        const size_t count = bytes[0];
        // Five bytes surround the data: count, two address bytes, type and checksum. A count of 16
        // thus needs 21 bytes. The fixed indexes below rely on this check.
        if (bytes.size() != count + 5) {
            fail("is not as long as its byte count says");
            break;
        }
        // The checksum byte is included, so a good record sums to 0 modulo 256: ":00000001FF"
        // gives 1 + 0xFF = 0x100, which is 0 in a byte.
        uint8_t sum = 0;
        for (const uint8_t b : bytes)
            sum = static_cast<uint8_t>(sum + b);
        if (sum != 0) {
            fail("has a wrong checksum");
            break;
        }
        const uint64_t offset = (uint64_t(bytes[1]) << 8) | bytes[2];
        const uint8_t type = bytes[3];
        const uint64_t value = count == 2 ? (uint64_t(bytes[4]) << 8) | bytes[5] : 0;
        bool sound = true;
        switch (type) {
        case 0x00:
            // An empty data record is accepted but must not reach the address arithmetic, where
            // count - 1 would wrap.
            if (count > 0) {
                const uint64_t start = base + offset;
                const uint64_t last = start + count - 1;
                // The 64-bit sum cannot wrap: base 0xFFFF0000, offset 0xFFF8 and 16 bytes give
                // 0x100000007, which is refused.
                if (last > addressLimit) {
                    fail("writes past the 32-bit address range");
                    sound = false;
                    // Leaves only the switch; the test of sound after it ends the loop.
                    break;
                }
                // dataBytes still at 0 marks the first data, so it may grow only after both
                // addresses are set.
                image.lowAddress = image.dataBytes == 0 ? start : std::min(image.lowAddress, start);
                image.highAddress = image.dataBytes == 0 ? last : std::max(image.highAddress, last);
                image.dataBytes += count;
                pieces.emplace_back(start, std::string(bytes.begin() + 4, bytes.end() - 1));
            }
            break;
        case 0x01:
            sound = count == 0;
            ended = true;
            break;
        case 0x02:
            sound = count == 2;
            // Replaces the base for the data records that follow: 0x1000 becomes 0x10000.
            base = value << 4;
            break;
        case 0x04:
            sound = count == 2;
            // The value is the upper half of the address: 0x0008 becomes 0x80000.
            base = value << 16;
            break;
        case 0x03:
        // Start address records are checked for length only; their value is not used.
        case 0x05:
            sound = count == 4;
            break;
        default:
            fail("has an unknown record type");
            sound = false;
            break;
        }
        if (!sound) {
            // Keeps a more exact reason already set in the switch.
            if (image.problem.empty())
                fail("is a record of the wrong length for its type");
            break;
        }
        ++image.records;
    }
    // These tests concern the file as a whole, so they must not replace the message of a bad line.
    if (image.problem.empty()) {
        if (lines.empty())
            image.problem = "the file holds no record";
        else if (!ended)
            image.problem = "the end record is missing";
        else if (image.dataBytes == 0)
            image.problem = "the image holds no data";
    }
    findIdentity(pieces, image);
    return image;
}

std::string FirmwareImage::describe() const
{
    if (!isSound())
        return "a damaged firmware file (" + problem + ")";
    std::string text;
    switch (builtFor) {
    case Device::PixelProp:
        text = "pixel prop firmware";
        if (generation >= 0)
            text += " (generation " + std::to_string(generation) + ")";
        break;
    case Device::Rq2Device:
        text = "RQ2 device firmware";
        break;
    case Device::Remote:
        text = "RQ Remote firmware";
        break;
    case Device::Unknown:
        text = "firmware that names no device";
        break;
    }
    return text + ", " + std::to_string(dataBytes) + " bytes at " + hexAddress(lowAddress) + "-" +
           hexAddress(highAddress);
}

std::string pixelPropRefusal(const FirmwareImage& image, int propGeneration)
{
    if (!image.isSound())
        return "It is no whole firmware image: " + image.problem + ".";
    if (image.builtFor == Device::Remote)
        return "It is the firmware of an RQ Remote, not of a pixel prop.";
    if (image.builtFor == Device::Rq2Device)
        return "It is the firmware of an RQ2 device, not of a pixel prop.";
    // An image that names no device gets this far and is judged by its addresses alone.
    if (image.highAddress >= pixelPropProgramEnd)
        return "Its data lies at " + hexAddress(image.lowAddress) + "-" + hexAddress(image.highAddress) +
               ", beyond a pixel prop's program memory.";
    // Generations are compared only when both are known; -1 on either side lets the image pass.
    if (image.builtFor == Device::PixelProp && image.generation >= 0 && propGeneration >= 0 &&
        image.generation != propGeneration)
        return "It is for generation-" + std::to_string(image.generation) + " pixel props; the prop is of generation " +
               std::to_string(propGeneration) + ".";
    return {};
}

uint64_t maxFirmwareFileBytes(int kind, const std::filesystem::path& file)
{
    // The range test relies on the radio prop kinds rq1 to rq2 being consecutive numbers, 2 to 6.
    const bool rawImage = (kind == fwkind::remotePro && file.extension() == ".fwu") ||
                          (kind >= fwkind::rq1 && kind <= fwkind::rq2) || kind == fwkind::rqZpoi ||
                          kind == fwkind::rqZpoi5;
    const uint64_t program = kind == fwkind::zpoi ? pixelPropProgramEnd : largestChipProgram;
    // With both program sizes at 0x100000, a raw image may have 1048576 bytes and a HEX file
    // 4194304.
    return rawImage ? program : 4 * program;
}

} // namespace ks
