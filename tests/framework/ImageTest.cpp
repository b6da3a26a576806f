#include "fw/Image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using ks::fw::ColorA8u;
using ks::fw::ImageIoException;
using ks::fw::Surface;

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("ks-image-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void writeBytes(const std::filesystem::path& p, const std::string& bytes)
    {
        std::ofstream(p, std::ios::binary) << bytes;
    }

    static Surface pattern(bool alpha)
    {
        Surface s(3, 2, alpha);
        s.setPixel({0, 0}, {255, 0, 0, 255});
        s.setPixel({1, 0}, {0, 255, 0, 128});
        s.setPixel({2, 0}, {0, 0, 255, 0});
        s.setPixel({0, 1}, {10, 20, 30, 40});
        s.setPixel({1, 1}, {200, 100, 50, 255});
        s.setPixel({2, 1}, {255, 255, 255, 255});
        return s;
    }

    std::filesystem::path dir;
};

TEST_F(ImageTest, pngKeepsEveryPixelWithAndWithoutAlpha)
{
    for (bool alpha : {true, false}) {
        const Surface s = pattern(alpha);
        const auto file = dir / (alpha ? "rgba.PNG" : "rgb.png");
        ks::fw::writeImage(file, s);
        const Surface back = ks::fw::loadImage(file);
        EXPECT_EQ(back.hasAlpha(), alpha);
        EXPECT_EQ(back, s) << file;
    }
}

TEST_F(ImageTest, jpegDropsAlphaAndStaysClose)
{
    Surface s(16, 16, true);
    s.fill({120, 60, 200, 10});
    ks::fw::writeImage(dir / "a.jpg", s);
    const Surface back = ks::fw::loadImage(dir / "a.jpg");
    ASSERT_EQ(back.getSize(), s.getSize());
    EXPECT_FALSE(back.hasAlpha());
    const ColorA8u px = back.getPixel({8, 8});
    EXPECT_NEAR(px.r, 120, 4);
    EXPECT_NEAR(px.g, 60, 4);
    EXPECT_NEAR(px.b, 200, 4);
}

TEST_F(ImageTest, readsBmpTgaAndGif)
{
    // 1x1 pictures written byte by byte: a blue-green BMP, a red TGA and a transparent GIF.
    std::string bmp("BM", 2);
    auto le32 = [](std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s.push_back(char((v >> (8 * i)) & 0xff));
    };
    auto le16 = [](std::string& s, std::uint16_t v) {
        s.push_back(char(v & 0xff));
        s.push_back(char(v >> 8));
    };
    le32(bmp, 58); le32(bmp, 0); le32(bmp, 54);
    le32(bmp, 40); le32(bmp, 1); le32(bmp, 1); le16(bmp, 1); le16(bmp, 24);
    le32(bmp, 0); le32(bmp, 4); le32(bmp, 2835); le32(bmp, 2835); le32(bmp, 0); le32(bmp, 0);
    bmp += std::string("\xff\x80\x00\x00", 4); // B, G, R, row padding
    writeBytes(dir / "p.bmp", bmp);

    std::string tga(18, '\0');
    tga[2] = 2;    // uncompressed true colour
    tga[12] = 1;   // width
    tga[14] = 1;   // height
    tga[16] = 24;  // bits per pixel
    tga += std::string("\x00\x00\xff", 3); // B, G, R
    writeBytes(dir / "p.tga", tga);

    const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00"
                          ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                          43);
    writeBytes(dir / "p.gif", gif);

    struct Case {
        const char* file;
        ColorA8u expected;
        bool alphaOnly;
    } cases[] = {
        {"p.bmp", {0, 128, 255, 255}, false},
        {"p.tga", {255, 0, 0, 255}, false},
        {"p.gif", {0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        const Surface s = ks::fw::loadImage(dir / c.file);
        ASSERT_EQ(s.getSize(), ks::ivec2(1, 1)) << c.file;
        if (c.alphaOnly)
            EXPECT_EQ(s.getPixel({0, 0}).a, c.expected.a) << c.file;
        else
            EXPECT_EQ(s.getPixel({0, 0}), c.expected) << c.file;
    }
}

TEST_F(ImageTest, failuresThrowImageIoException)
{
    writeBytes(dir / "broken.png", "not a picture at all");
    EXPECT_THROW(ks::fw::loadImage(dir / "broken.png"), ImageIoException);
    EXPECT_THROW(ks::fw::loadImage(dir / "missing.png"), ImageIoException);
    // Only a regular file is read: a FIFO without a writer and a link to an endless device are
    // refused at once, never waited on or read without end.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.png");
    EXPECT_THROW(ks::fw::loadImage(dir / "pipe.png"), ImageIoException);
    EXPECT_THROW(ks::fw::loadImage(dir / "zero.png"), ImageIoException);
    EXPECT_THROW(ks::fw::writeImage(dir / "out.webp", pattern(true)), ImageIoException);
    EXPECT_THROW(ks::fw::writeImage(dir / "empty.png", Surface()), ImageIoException);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.webp"));
}

TEST_F(ImageTest, picturesOverTheCapAndOverfullJpegTablesAreRefused)
{
    // Headers alone: a decoder that trusted them would reserve gigabytes.
    for (const auto& [w, h] : {std::pair{8193, 8192}, std::pair{65535, 65535}}) {
        std::string tga(18, '\0');
        tga[2] = 2;
        tga[12] = char(w & 0xff);
        tga[13] = char(w >> 8);
        tga[14] = char(h & 0xff);
        tga[15] = char(h >> 8);
        tga[16] = 32;
        writeBytes(dir / "huge.tga", tga);
        EXPECT_THROW(ks::fw::loadImage(dir / "huge.tga"), ImageIoException) << w << " x " << h;
    }
    EXPECT_EQ(ks::fw::maxImagePixels, 8192u * 8192u);
    // At the cap a picture loads, one pixel more is refused.
    const std::string png = ks::fw::encodeImage(pattern(false), "png");
    EXPECT_EQ(ks::fw::loadImage(png.data(), png.size(), 6).getSize(), ks::ivec2(3, 2));
    EXPECT_THROW(ks::fw::loadImage(png.data(), png.size(), 5), ImageIoException);

    // A Huffman table whose code counts add up to more than 256 (17 codes of every length).
    Surface s(16, 16, false);
    s.fill({120, 60, 200, 255});
    std::string jpeg = ks::fw::encodeImage(s, "jpg");
    const size_t table = jpeg.find("\xff\xc4");
    ASSERT_NE(table, std::string::npos);
    for (size_t k = 0; k < 16; ++k)
        jpeg[table + 5 + k] = char(17);
    writeBytes(dir / "overfull.jpg", jpeg);
    EXPECT_THROW(ks::fw::loadImage(dir / "overfull.jpg"), ImageIoException);
    // The decoder also takes a start marker after fill bytes; so does the check.
    writeBytes(dir / "filled.jpg", std::string(40, '\xff') + jpeg.substr(1));
    EXPECT_THROW(ks::fw::loadImage(dir / "filled.jpg"), ImageIoException);
    const std::string good = ks::fw::encodeImage(s, "jpg");
    writeBytes(dir / "filled-good.jpg", std::string(40, '\xff') + good.substr(1));
    EXPECT_EQ(ks::fw::loadImage(dir / "filled-good.jpg").getSize(), ks::ivec2(16, 16));

    // A PNG chunk claiming 1 GB in a small file is refused before anything is allocated for it.
    std::string claims = png;
    const size_t idat = claims.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    claims[idat - 4] = char(0x40);
    writeBytes(dir / "claims.png", claims);
    EXPECT_THROW(ks::fw::loadImage(dir / "claims.png"), ImageIoException);

    // The header alone, read to plan the decodes of many pictures: the same checks hold.
    EXPECT_FALSE(ks::fw::readImageInfo(dir / "overfull.jpg"));
    EXPECT_FALSE(ks::fw::readImageInfo(dir / "filled.jpg"));
    EXPECT_FALSE(ks::fw::readImageInfo(dir / "missing.png"));
    const auto jpegInfo = ks::fw::readImageInfo(dir / "filled-good.jpg");
    ASSERT_TRUE(jpegInfo);
    EXPECT_EQ(jpegInfo->pixelBytes(), 16u * 16u * 3u);
    ks::fw::writeImage(dir / "rgba.png", pattern(true));
    const auto pngInfo = ks::fw::readImageInfo(dir / "rgba.png");
    ASSERT_TRUE(pngInfo);
    EXPECT_EQ(pngInfo->pixelBytes(), 3u * 2u * 4u);
}

// A header may declare more pixels than the file holds; the decoder would read zeros past the end
// and hand back a picture as large as the header says (an 18-byte TGA claiming 8000 x 8000 became
// 190 MB). Such a picture is refused as damaged; whole files of every format still read.
TEST_F(ImageTest, dataEndingBeforeTheDeclaredPixelsIsRefusedAsDamaged)
{
    auto le16 = [](std::string& s, int v) {
        s.push_back(char(v & 0xff));
        s.push_back(char((v >> 8) & 0xff));
    };
    auto le32 = [&](std::string& s, std::uint32_t v) {
        le16(s, int(v & 0xffff));
        le16(s, int(v >> 16));
    };
    // Uncompressed or run-length true colour TGA, w x h, bottom-up, a gradient; `pixels` false
    // gives the header alone.
    auto tga = [&](int w, int h, bool rle, bool pixels = true) {
        std::string t(18, '\0');
        t[2] = rle ? 10 : 2;
        t[12] = char(w & 0xff);
        t[13] = char(w >> 8);
        t[14] = char(h & 0xff);
        t[15] = char(h >> 8);
        t[16] = 24;
        for (int y = 0; pixels && y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (rle)
                    t.push_back('\0'); // a raw packet of one pixel
                t += std::string{char(x), char(y), char(x + y)};
            }
        }
        return t;
    };
    // 24-bit BMP, rows padded to four bytes; `lastPadding` false leaves the last row's padding out.
    auto bmp = [&](int w, int h, bool lastPadding) {
        const int row = (w * 3 + 3) / 4 * 4;
        std::string b("BM");
        le32(b, std::uint32_t(54 + row * h));
        le32(b, 0);
        le32(b, 54);
        le32(b, 40);
        le32(b, std::uint32_t(w));
        le32(b, std::uint32_t(h));
        le16(b, 1);
        le16(b, 24);
        for (int i = 0; i < 6; ++i)
            le32(b, 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                b += std::string{char(x), char(y), char(7)};
            if (lastPadding || y + 1 < h)
                b += std::string(std::size_t(row - w * 3), '\0');
        }
        return b;
    };
    // A 2 x 2 GIF of four colours (LZW code size 2, codes 0 1 2 3 then the end code).
    const std::string gif("GIF89a\x02\x00\x02\x00\x81\x00\x00"
                          "\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff"
                          ",\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x03\x84\x8c\x05\x00;",
                          41);
    Surface photo(64, 48, false);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            photo.setPixel({x, y}, {std::uint8_t(x * 4), std::uint8_t(y * 5), std::uint8_t(x ^ y), 255});
    const std::string png = ks::fw::encodeImage(photo, "png");
    const std::string jpg = ks::fw::encodeImage(photo, "jpg");

    struct Case {
        const char* name;
        std::string bytes;
        ks::ivec2 size; // {0, 0}: refused
    };
    const std::string wholeTga = tga(40, 30, false);
    const std::string wholeRle = tga(40, 30, true);
    const std::string wholeBmp = bmp(5, 4, true);
    const std::vector<Case> cases{
        {"whole.tga", wholeTga, {40, 30}},
        {"whole-rle.tga", wholeRle, {40, 30}},
        {"whole.bmp", wholeBmp, {5, 4}},
        {"no-last-padding.bmp", bmp(5, 4, false), {5, 4}},
        {"whole.gif", gif, {2, 2}},
        {"whole.png", png, {64, 48}},
        {"whole.jpg", jpg, {64, 48}},
        {"header-only.tga", tga(8000, 8000, false, false), {0, 0}},
        {"one-byte-short.tga", wholeTga.substr(0, wholeTga.size() - 1), {0, 0}},
        {"cut-rle.tga", wholeRle.substr(0, wholeRle.size() / 2), {0, 0}},
        {"cut.bmp", wholeBmp.substr(0, wholeBmp.size() - 9), {0, 0}},
        {"cut.gif", gif.substr(0, 35), {0, 0}},
        {"cut.png", png.substr(0, png.size() / 2), {0, 0}},
        {"cut.jpg", jpg.substr(0, jpg.size() - 200), {0, 0}},
    };
    for (const Case& c : cases) {
        writeBytes(dir / c.name, c.bytes);
        if (c.size == ks::ivec2(0, 0)) {
            EXPECT_THROW(ks::fw::loadImage(dir / c.name), ImageIoException) << c.name;
            EXPECT_THROW(ks::fw::loadImage(c.bytes.data(), c.bytes.size()), ImageIoException) << c.name;
            continue;
        }
        Surface s;
        EXPECT_NO_THROW(s = ks::fw::loadImage(dir / c.name)) << c.name;
        EXPECT_EQ(s.getSize(), c.size) << c.name;
    }
    // The pixels of whole files are the ones written.
    EXPECT_EQ(ks::fw::loadImage(dir / "whole.png"), photo);
    EXPECT_EQ(ks::fw::loadImage(dir / "whole.tga").getPixel({3, 29}), ColorA8u(3, 0, 3, 255)); // bottom-up
    try {
        ks::fw::loadImage(dir / "header-only.tga");
    } catch (const ImageIoException& e) {
        EXPECT_NE(std::string(e.what()).find("damaged image"), std::string::npos) << e.what();
    }
}

TEST_F(ImageTest, loadableExtensions)
{
    EXPECT_EQ(ks::fw::loadableImageExtensions(),
              (std::vector<std::string>{"png", "jpg", "jpeg", "gif", "bmp", "tga"}));
    EXPECT_TRUE(ks::fw::isLoadableImage("Photo.JPEG"));
    EXPECT_TRUE(ks::fw::isLoadableImage("/a/b/c.tga"));
    EXPECT_FALSE(ks::fw::isLoadableImage("clip.webp"));
    EXPECT_FALSE(ks::fw::isLoadableImage("png"));
}

TEST_F(ImageTest, resizeAveragesWithBoxAndKeepsFlatAreasFlat)
{
    Surface row(4, 1, false);
    row.setPixel({0, 0}, {0, 0, 0, 255});
    row.setPixel({1, 0}, {0, 0, 0, 255});
    row.setPixel({2, 0}, {255, 255, 255, 255});
    row.setPixel({3, 0}, {255, 255, 255, 255});
    const Surface half = ks::fw::resizeImage(row, {2, 1}, ks::fw::ResizeFilter::Box);
    EXPECT_EQ(half.getPixel({0, 0}).r, 0);
    EXPECT_EQ(half.getPixel({1, 0}).r, 255);

    Surface checker(2, 2, true);
    checker.setPixel({0, 0}, {255, 255, 255, 255});
    checker.setPixel({1, 1}, {255, 255, 255, 255});
    checker.setPixel({1, 0}, {0, 0, 0, 255});
    checker.setPixel({0, 1}, {0, 0, 0, 255});
    const Surface one = ks::fw::resizeImage(checker, {1, 1}, ks::fw::ResizeFilter::Box);
    EXPECT_NEAR(one.getPixel({0, 0}).g, 128, 1);
    EXPECT_TRUE(one.hasAlpha());

    Surface flat(7, 5, true);
    flat.fill({30, 90, 150, 200});
    const Surface big = ks::fw::resizeImage(flat, {13, 11}, ks::fw::ResizeFilter::Triangle);
    ASSERT_EQ(big.getSize(), ks::ivec2(13, 11));
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x)
            EXPECT_EQ(big.getPixel({x, y}), (ColorA8u{30, 90, 150, 200}));
}

TEST(ImagePremultiply, coloursAreScaledByAlpha)
{
    Surface rgba(3, 1, true);
    rgba.setPixel({0, 0}, {255, 128, 10, 255});
    rgba.setPixel({1, 0}, {255, 128, 10, 128});
    rgba.setPixel({2, 0}, {255, 128, 10, 0});
    ks::fw::premultiply(rgba);
    EXPECT_EQ(rgba.getPixel({0, 0}), ColorA8u(255, 128, 10, 255));
    EXPECT_EQ(rgba.getPixel({1, 0}), ColorA8u(128, 64, 5, 128));
    EXPECT_EQ(rgba.getPixel({2, 0}), ColorA8u(0, 0, 0, 0));

    Surface rgb(1, 1, false);
    rgb.setPixel({0, 0}, {1, 2, 3, 255});
    ks::fw::premultiply(rgb);
    EXPECT_EQ(rgb.getPixel({0, 0}), ColorA8u(1, 2, 3, 255));
}

// A decoded picture keeps the decoder's buffer: copies must own their pixels, and a surface
// moved away must not claim pixels it no longer holds.
TEST(SurfaceStorage, copiesOwnTheirPixelsAndMovedFromSurfacesAreEmpty)
{
    Surface original(4, 3, true);
    EXPECT_EQ(original.getPixel({3, 2}), ColorA8u(0, 0, 0, 0)); // new surfaces start zeroed
    original.setPixel({1, 2}, {9, 8, 7, 6});

    Surface copy = original;
    EXPECT_EQ(copy, original);
    EXPECT_NE(copy.getData(), original.getData());
    copy.setPixel({1, 2}, {1, 1, 1, 1});
    EXPECT_EQ(original.getPixel({1, 2}), ColorA8u(9, 8, 7, 6));
    EXPECT_NE(copy, original);

    Surface moved = std::move(copy);
    EXPECT_EQ(moved.getPixel({1, 2}), ColorA8u(1, 1, 1, 1));
    EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move): what a move leaves is the point
    EXPECT_EQ(copy.getDataSize(), 0u);
    copy = original; // a moved-from surface takes a new picture
    EXPECT_EQ(copy, original);
}

} // namespace
