// What a firmware file's content tells before it is written, and whether it may go to a pixel
// prop: images built with the records a firmware file holds.
#include "comm/FirmwareImage.h"
#include "comm/FirmwareKinds.h"
#include "support/FirmwareLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ks::test {
namespace {

// The lines joined as a file holds them.
std::string file(const std::vector<std::string>& lines)
{
    // Every line gets its CRLF, the last one too. A case that appends hexEndRecord to this result
    // ends without a line break, so the reader also has to take a final line that is not
    // terminated.
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// An image whose data holds `identity` at 0x0100, split over two records as a linker may leave it.
std::vector<std::string> imageNaming(const std::string& identity, unsigned base = 0)
{
    std::vector<std::string> lines;
    // An extended linear address record carries the upper 16 bits for the records after it: base
    // 0x08000000 gives "0800". The lower 16 bits of the base are dropped, so a base has to be a
    // multiple of 0x10000.
    if (base != 0) {
        char upper[8];
        std::snprintf(upper, sizeof upper, "%04X", base >> 16);
        lines.push_back(hexRecord(0, 0x04, upper));
    }
    // Sixteen records of 16 bytes fill 0x0000 to 0x00FF, so the identity follows without a gap and
    // its last byte is the image's highest address.
    for (const auto& line : firmwareLines(16))
        lines.push_back(line);
    const std::string data = hexOf(identity);
    // Two hex digits make a byte, so the split has to fall on an even digit. "ZPOI5A" is 12 digits
    // and half is 6: one record holds "ZPO" at 0x0100, the next "I5A" at 0x0103. The name is found
    // only when data is searched across record borders.
    const size_t half = data.size() / 4 * 2;
    lines.push_back(hexRecord(0x0100, 0, data.substr(0, half)));
    lines.push_back(hexRecord(0x0100 + unsigned(half / 2), 0, data.substr(half)));
    lines.push_back(hexEndRecord);
    return lines;
}

// The high address is that of the last byte, not one past it: the 14 characters of
// "ZPOI4_%d_v%.2f" start at 0x0100 and end at 0x010D.
TEST(FirmwareImage, theContentTellsTheDeviceAndWhereItsDataLies)
{
    struct Case {
        const char* name;
        std::string text;
        FirmwareImage::Device device;
        // -1 when the content settles no single generation: another device, no name at all, or
        // names of two generations.
        int generation;
        uint64_t low;
        uint64_t high;
    };
    const Case cases[] = {
        {"a pixel prop's, naming its generation", file(imageNaming("ZPOI4_%d_v%.2f")),
         FirmwareImage::Device::PixelProp, 4, 0, 0x10D},
        {"a pixel prop's naming two generations", file(imageNaming("ZPOI4|ZPOI5A")), FirmwareImage::Device::PixelProp,
         -1, 0, 0x10B},
        {"a new-type remote's, which names the props it serves too", file(imageNaming("KSCTRL 20200101 ZPOI4")),
         FirmwareImage::Device::Remote, -1, 0, 0x114},
        {"a classic remote's", file(imageNaming("HW:KSM-2")), FirmwareImage::Device::Remote, -1, 0, 0x107},
        {"an RQ2 device's", file(imageNaming("HW:RQ2;fw:")), FirmwareImage::Device::Rq2Device, -1, 0, 0x109},
        {"one naming no device", file(firmwareLines(4)) + hexEndRecord, FirmwareImage::Device::Unknown, -1, 0, 0x3F},
        {"data behind an extended linear address", file(imageNaming("ZPOI5A", 0x08000000)),
         FirmwareImage::Device::PixelProp, 5, 0x08000000, 0x08000105},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FirmwareImage image = readFirmwareImage(c.text);
        EXPECT_TRUE(image.isSound()) << image.problem;
        EXPECT_EQ(image.builtFor, c.device);
        EXPECT_EQ(image.generation, c.generation);
        EXPECT_EQ(image.lowAddress, c.low);
        EXPECT_EQ(image.highAddress, c.high);
    }
    // 256 bytes of filler and the 8 of the name make 264, so the last one lies at 0x0107.
    EXPECT_EQ(readFirmwareImage(file(imageNaming("ZPOI4_72"))).describe(),
              "pixel prop firmware (generation 4), 264 bytes at 0x00000000-0x00000107");
    EXPECT_EQ(readFirmwareImage(file(firmwareLines(2)) + hexEndRecord).describe(),
              "firmware that names no device, 32 bytes at 0x00000000-0x0000001F");
}

TEST(FirmwareImage, aDamagedFileSaysWhichLineAndIsNoImage)
{
    const auto lines = firmwareLines(3);
    std::string badChecksum = lines[1];
    // Only the last checksum digit changes, and to another valid hex digit, so the line keeps its
    // form and length and can fail for nothing but its checksum.
    badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
    // Lines count from 1. In the address range case ten bytes start at 0xFFFFFFF8: eight fit below
    // the 4 GiB border and two do not. A lone end record is a file without data, while blank lines
    // are not records at all.
    const std::pair<std::string, std::string> cases[] = {
        {file({lines[0], badChecksum, lines[2], hexEndRecord}), "line 2 has a wrong checksum"},
        {file({lines[0], lines[1], lines[2]}), "the end record is missing"},
        {file({lines[0], hexEndRecord, lines[1]}), "line 3 comes after the end record"},
        {file({lines[0], "REMOTE-FIRMWARE 20200101", hexEndRecord}), "line 2 is not an Intel HEX record"},
        {file({lines[0], ":0400000000", hexEndRecord}), "line 2 is not as long as its byte count says"},
        {file({hexRecord(0, 0x07, "00"), hexEndRecord}), "line 1 has an unknown record type"},
        {file({hexRecord(0, 0x04, "00"), hexEndRecord}), "line 1 is a record of the wrong length for its type"},
        {file({hexRecord(0, 0x04, "FFFF"), hexRecord(0xFFF8, 0, hexOf("0123456789")), hexEndRecord}),
         "line 2 writes past the 32-bit address range"},
        {file({hexEndRecord}), "the image holds no data"},
        {"\r\n\n", "the file holds no record"},
    };
    for (const auto& [text, problem] : cases) {
        SCOPED_TRACE(problem);
        const FirmwareImage image = readFirmwareImage(text);
        EXPECT_FALSE(image.isSound());
        EXPECT_EQ(image.problem, problem);
        // A damaged image is refused for its damage, with the reader's problem text set into the
        // sentence, so that text has to read well without a capital or a full stop.
        EXPECT_EQ(pixelPropRefusal(image, 4), "It is no whole firmware image: " + problem + ".");
    }
}

// An empty refusal means the image may go. An image naming no device passes too, as long as its
// addresses fit.
TEST(FirmwareImage, onlyAPixelPropsImageOfTheRightGenerationMayGoToAPixelProp)
{
    struct Case {
        const char* name;
        std::string text;
        // -1 stands for a prop whose model is not known; the generations are then not compared,
        // but device and address range still count.
        int propGeneration;
        std::string refusal;
    };
    // The last two cases fix the border at 1 MiB: a byte at 0x000FFFFF is accepted, one at
    // 0x00100000 is refused. The image at 0x1D000000 has an empty identity, so its addresses alone
    // refuse it.
    const Case cases[] = {
        {"its own", file(imageNaming("ZPOI4_72")), 4, ""},
        {"a pixel prop's to a prop of unknown model", file(imageNaming("ZPOI5A_160")), -1, ""},
        {"one naming no device", file(firmwareLines(4)) + hexEndRecord, 4, ""},
        {"another generation's", file(imageNaming("ZPOI5A_160")), 4,
         "It is for generation-5 pixel props; the prop is of generation 4."},
        {"the remote's under any name", file(imageNaming("KSCTRL 20200101")), -1,
         "It is the firmware of an RQ Remote, not of a pixel prop."},
        {"an RQ2 device's", file(imageNaming("HW:RQ2")), 5, "It is the firmware of an RQ2 device, not of a pixel prop."},
        {"another chip's memory", file(imageNaming("", 0x1D000000)), -1,
         "Its data lies at 0x1D000000-0x1D0000FF, beyond a pixel prop's program memory."},
        {"its last byte just inside",
         file({hexRecord(0, 0x04, "000F"), hexRecord(0xFFFF, 0, "00"), hexEndRecord}), 4, ""},
        {"its last byte just beyond",
         file({hexRecord(0, 0x04, "0010"), hexRecord(0x0000, 0, "00"), hexEndRecord}), 4,
         "Its data lies at 0x00100000-0x00100000, beyond a pixel prop's program memory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pixelPropRefusal(readFirmwareImage(c.text), c.propGeneration), c.refusal);
    }
}

// Each kind's file is bounded by the program its chip holds, as its file carries it: Intel HEX
// text four times the bytes, a raw image the bytes themselves.
TEST(FirmwareImage, eachKindsFileIsBoundByWhatItsChipHolds)
{
    constexpr uint64_t mib = 1024 * 1024;
    struct Case {
        int kind;
        const char* file;
        uint64_t limit;
    };
    // The remote Pro kind appears with both limits, .lhex with 4 MiB and .fwu with 1 MiB, so the
    // kind alone does not settle the limit; the file name's extension counts as well.
    const Case cases[] = {
        {fwkind::zpoi, "zav-poi4-0.40.hex", 4 * mib},
        {fwkind::remote, "ctrl2-app-v20221024.qhex", 4 * mib},
        {fwkind::remotePro, "lorvane-app-1.lhex", 4 * mib},
        {fwkind::remotePro, "rqremotepro_1.fwu", mib},
        {fwkind::rq1, "rq1_slave-app-v1.qbc", mib},
        {fwkind::rq2, "rq2_slave-app-v1.qbc", mib},
        {fwkind::rqZpoi5, "zpoi5-app.qbc", mib},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(maxFirmwareFileBytes(c.kind, c.file), c.limit);
    }
}

} // namespace
} // namespace ks::test
