/*
 * Tests the caches that hold a show's generated data per device segment, together with the list
 * that creates and finds them. A segment's hardware type and its zpoi2 flag decide which kind of
 * cache the list makes: compiled show or plain script, radio records, or a picture show with a
 * separate picture cache beside it. Data goes in through a setter, which compiles or copies it and
 * marks the cache done, and then comes out as upload bytes, records or JSON. A failed compile is
 * also done, so readers have to look at the failure as well.
 */
#include "formats/DataCache.h"
#include "formats/DataCacheList.h"
#include "formats/ZpoiCompiler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ks {
namespace {

// The hardware type steers the tests: 0 gives a radio cache, 1 a prop that keeps its script as
// text, 2 one that gets a compiled show. With zpoi2 set, a type 2 segment gets the picture show
// cache instead.
DeviceSegment strip(int leds, int hwType, bool zpoi2 = false)
{
    DeviceSegment s(leds, HardwareParams(1840.0, 1000.0, 96.0f, hwType));
    s.zpoi2 = zpoi2;
    return s;
}

// A show text of `lines` lines (counting "*L" and "*E") that the compiler takes.
std::string showOf(int lines)
{
    std::string text = "*L" + std::to_string(lines) + "\n*X2\n*p1000\n*Z2\n";
    // Starts at 6 because four header lines and the two closing lines are counted in: showOf(12)
    // has 4 + 6 + 2 = 12 lines. Below 6 the text still has six lines and its "*L" number would be
    // wrong.
    for (int i = 6; i < lines; ++i)
        text += "*1,0xFF0000\n";
    return text + "*K\n*E\n";
}

int oneBits(const std::string& bytes, size_t from, size_t count)
{
    int bits = 0;
    // The cast keeps a negative char from being sign-extended: where char is signed, 0x80 would
    // become 0xFFFFFF80 and count 25 ones instead of 1.
    for (size_t i = from; i < from + count; ++i)
        bits += __builtin_popcount(static_cast<uint8_t>(bytes[i]));
    return bits;
}

// Returns the keys in iteration order, so comparing the result with a vector checks the order of
// the members as well as their presence.
std::vector<std::string> memberKeys(const fw::JsonTree& node)
{
    std::vector<std::string> keys;
    for (const auto& child : node)
        keys.push_back(child.getKey());
    return keys;
}

TEST(ZpoiCache, pagesFollowTheLineCount)
{
    struct Case {
        int lines, pageCount, blockPages;
    };
    for (const Case& c : {Case{1000, 256, 128}, Case{40000, 256, 256}, Case{256, 256, 128}, Case{0, 0, 0}}) {
        ZpoiCache cache(strip(2, 2), 0);
        // The text stays the same one-line show while the count changes, so the pages follow from
        // the number passed in, not from "*L".
        cache.setZpoiData("*L1\n*E\n", c.lines);
        EXPECT_EQ(cache.getPageCount(), c.pageCount) << c.lines;
        EXPECT_EQ(cache.getBlockPages(), c.blockPages) << c.lines;
        EXPECT_TRUE(cache.done);
    }
}

TEST(ZpoiCache, onlyPixelHardwareGetsACompiledShow)
{
    // Twelve lines are far fewer than a page count of 256, yet the script cache below still
    // reports 256, as it does for 1000 lines in the test above.
    const std::string text = showOf(12);
    ZpoiCache script(strip(2, 1), 0);
    script.setZpoiData(text, 12);
    EXPECT_EQ(script.getZpoiData(), text);
    EXPECT_EQ(script.getBinarySize(), 0u);
    EXPECT_EQ(script.getPageCount(), 256);
    EXPECT_FALSE(script.isEmpty());

    ZpoiCache pixel(strip(2, 2), 0);
    pixel.setZpoiData(text, 12);
    // Eight bytes is the length of the UID that leads the upload, so a size above it means there
    // is more than a UID's worth of data.
    EXPECT_GT(pixel.getBinarySize(), 8u);
}

TEST(ZpoiCache, everyUploadTakesTheShowUnderAFreshValidUid)
{
    ZpoiCache cache(strip(2, 2), 0);
    cache.setZpoiData(showOf(12), 12);
    const std::string first = cache.getRqvData();
    const std::string second = cache.getRqvData();
    ASSERT_EQ(first.size(), second.size());
    // The UID takes the first eight bytes; whatever follows has to be the same on each call, since
    // the show itself did not change.
    EXPECT_EQ(first.substr(8), second.substr(8));
    for (const std::string* uid : {&first, &second}) {
        EXPECT_EQ(static_cast<uint8_t>((*uid)[0]), 0x29);
        EXPECT_EQ(static_cast<uint8_t>((*uid)[1]), 0x0C);
        // The 64 bits of the UID carry odd parity. The two fixed bytes hold 3 + 2 = 5 ones, so the
        // other six bytes must add an even number.
        EXPECT_EQ(oneBits(*uid, 0, 8) % 2, 1);
    }

    // With the clock moved on by a second between them, the UIDs are sure to differ.
    uint64_t now = 1000;
    // Each reading of this clock is a second later than the one before, starting at 1000, so the
    // test does not depend on how fast two calls follow each other.
    setSequenceUidClock([&](uint64_t& seconds, uint64_t& nanoseconds) {
        seconds = now++;
        nanoseconds = 0;
    });
    const std::string third = cache.getRqvData();
    const std::string fourth = cache.getRqvData();
    // The lambda refers to the local `now`, so it has to be taken out again before the test
    // returns; a later UID would otherwise read a variable that is gone.
    setSequenceUidClock({});
    EXPECT_NE(third.substr(0, 8), fourth.substr(0, 8));
    EXPECT_EQ(third.substr(8), fourth.substr(8));

    // Without a compiled show there is nothing to hand out, not even a bare UID.
    ZpoiCache empty(strip(2, 2), 0);
    EXPECT_EQ(empty.getRqvData(), "");
    EXPECT_EQ(empty.getBinarySize(), 0u);
    ZpoiCache script(strip(2, 1), 0);
    script.setZpoiData(showOf(12), 12);
    EXPECT_EQ(script.getRqvData(), "");
}

TEST(ZpoiCache, aFailedCompileLeavesNothingToUpload)
{
    struct Case {
        const char* what;
        std::string text;
        int code;
    };
    // The last case fails with code 0, the same code a good show has further down. The code alone
    // therefore cannot tell success from failure; `failed` does.
    const Case cases[] = {
        {"a line without a star", "*L4\n*X2\nX3\n*E\n", -3},
        {"an image inside another", "*L5\n*Z2\n*Z2\n*K\n*E\n", -4},
        {"no end line", "*L3\n*X2\n*p1000\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataCacheList list;
        const auto segment = strip(2, 2);
        // Created through the list so that the list's own isEmpty can be checked on the same
        // cache.
        auto cache = list.createCache(segment, 0);
        cache->setZpoiData(c.text, 4);
        EXPECT_TRUE(cache->done) << "nobody waits for a show that failed";
        EXPECT_TRUE(cache->failed);
        EXPECT_EQ(cache->resultCode, c.code);
        EXPECT_EQ(cache->getFailure(), "the show could not be compiled (code " + std::to_string(c.code) + ")");
        EXPECT_TRUE(cache->isEmpty());
        EXPECT_TRUE(list.isEmpty(segment));
        EXPECT_EQ(cache->getRqvData(), "");
        EXPECT_EQ(cache->getBinarySize(), 0u);

        // The next show that compiles clears the failure.
        cache->setZpoiData(showOf(12), 12);
        // The cache is used again without a reset in between, so setZpoiData itself must clear the
        // flag, the code and the message of the previous show.
        EXPECT_FALSE(cache->failed);
        EXPECT_EQ(cache->resultCode, 0);
        EXPECT_EQ(cache->getFailure(), "");
        EXPECT_FALSE(list.isEmpty(segment));
        EXPECT_GT(cache->getRqvData().size(), 8u);
    }
}

TEST(DataCacheList, aSegmentWithoutCacheAnswersNeutrally)
{
    DataCacheList list;
    const auto s = strip(80, 2);
    EXPECT_FALSE(list.hasCache(s));
    EXPECT_FALSE(list.isDone(s));
    EXPECT_TRUE(list.isEmpty(s));
    EXPECT_EQ(list.getCache(s), nullptr);
    // Setters for an unknown segment are ignored: they neither fail nor create a cache, which the
    // size of 0 confirms.
    list.setBank(s, 3);
    list.setProgress(s, 50);
    list.setZpoiData(s, "*L1\n", 1);
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.getProgress(0), -1);
    // Bank 0 is also the answer when nothing is being generated, so a 0 does not prove that a
    // cache on bank 0 is at work.
    EXPECT_EQ(list.getGeneratingBank(), 0);
}

TEST(DataCacheList, cachesAreFoundByEveryFieldOfTheSegment)
{
    DataCacheList list;
    DeviceSegment a = strip(80, 2);
    DeviceSegment b = a;
    // One differing hardware value is enough to make another segment, although the LED count and
    // the hardware type are equal.
    b.hardware.limitMicroS = 2000.0;
    list.createCache(a, 0);
    // Looks up with a temporary copy: segments are compared by value, not by address.
    EXPECT_TRUE(list.hasCache(DeviceSegment(a)));
    EXPECT_FALSE(list.hasCache(b));
    list.createCache(b, 1);
    EXPECT_NE(list.getCache(a), list.getCache(b));

    list.setBank(b, 4);
    list.setProgress(b, 30);
    // Set after b's progress on purpose: the generating bank follows the order of the caches in
    // the list, not the order in which progress was reported.
    list.setProgress(a, 10);
    // The argument is not the current bank: b has been moved to bank 4 and still answers to 1.
    EXPECT_EQ(list.getProgress(1), 30);
    EXPECT_EQ(list.getProgress(0), 10);
    EXPECT_EQ(list.getGeneratingBank(), 0) << "the first generating cache is a's, on bank 0";
    // A progress of -1 means not generating, so a drops out and b is the first one left, with the
    // bank that setBank gave it.
    list.setProgress(a, -1);
    EXPECT_EQ(list.getGeneratingBank(), 4);
}

TEST(DataCacheList, theSegmentDecidesTheKindAndPicturesOutliveClear)
{
    DataCacheList list;
    // This segment and the next differ in the zpoi2 flag alone, and the three caches share bank 0,
    // so neither type 2 nor the bank tells them apart.
    const auto second = strip(80, 2, true);
    const auto first = strip(80, 2);
    const auto radio = strip(80, 0);
    list.createCache(second, 0);
    list.createCache(first, 0);
    list.createCache(radio, 0);
    EXPECT_TRUE(list.getZpoi2Cache(second));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZpoiCache>(list.getCache(first)));
    EXPECT_TRUE(std::dynamic_pointer_cast<RqCache>(list.getCache(radio)));
    EXPECT_FALSE(list.getZpoi2Cache(first));
    auto pictures = list.getImageCache(second);
    ASSERT_TRUE(pictures);
    EXPECT_FALSE(list.getImageCache(first));

    list.clear();
    EXPECT_EQ(list.size(), 0u);
    // clear() drops the show caches but keeps the pictures, so they are still there when the
    // segment gets a new cache.
    EXPECT_EQ(list.getImageCache(second), pictures);
    list.createCache(second, 0);
    EXPECT_EQ(list.getImageCache(second), pictures) << "no second picture cache for the segment";
}

TEST(RqCache, recordsAreCopiedAndMarkTheCacheDone)
{
    RqCache cache(strip(1, 0), 0);
    EXPECT_TRUE(cache.isEmpty());
    QsfCommandList list;
    list.commands.resize(3);
    list.name = "show";
    cache.setQsfData(list);
    EXPECT_TRUE(cache.done);
    EXPECT_FALSE(cache.isEmpty());
    EXPECT_EQ(cache.getQsfData().commands.size(), 3u);
    EXPECT_EQ(cache.getQsfData().name, "show");

    // A script the compiler refused fails the cache with the compiler's reason.
    const QsfCommandList refused("show\nms: setrgb ab 0ms > 1, 2, 3\n");
    // The time token "ms" has no digits, which makes the compile fail; without an error here the
    // checks below would prove nothing.
    ASSERT_FALSE(refused.error.empty());
    cache.setQsfData(refused);
    EXPECT_TRUE(cache.done);
    EXPECT_TRUE(cache.failed);
    EXPECT_EQ(cache.getFailure(), refused.error);
    // The three records set earlier no longer count: a refused script leaves the cache empty.
    EXPECT_TRUE(cache.isEmpty());
}

Zpoi2Picture pictureOf(uint32_t hash, int start, float period, int columns, int spacing = 0, int rotation = 0)
{
    Zpoi2Picture p;
    p.key.set(hash, 400);
    p.start = start;
    p.period = period;
    p.colCount = columns;
    p.spacing = spacing;
    p.rotColCount = rotation;
    // Set on both kinds of picture, so the JSON test can show that the angle and duration are
    // written just for the one with a rotation count.
    p.startAngle = 90;
    p.duration = 1500;
    return p;
}

TEST(Zpoi2Cache, theShowDescriptionKeepsItsMemberOrder)
{
    Zpoi2Cache cache(strip(80, 2, true), 0);
    cache.setShow(60000, false);
    cache.addPicture(pictureOf(0xABCDEF01, 0, 2.0f, 500));
    cache.addPicture(pictureOf(0x12345678, 500, 0.125f, 30, 4, 12));

    std::map<ImageKey, uint32_t> uids;
    // The start, period and columns can be 0 here because the key is made from the hash and the
    // fixed 400 alone, so it equals the added picture's key.
    uids[pictureOf(0x12345678, 0, 0, 0).key] = 77;
    const fw::JsonTree show = cache.getShowJson(uids);
    EXPECT_EQ(memberKeys(show), (std::vector<std::string>{"ShowLen", "Picts"}));
    const auto& picts = show.getChild("Picts");
    ASSERT_EQ(picts.getNumChildren(), 2u);
    // Without a rotation count the picture is described by Period and ColCount; with one, 12 in
    // the next check, RotColCount, Duration, StartAngle and Spacing take their place.
    EXPECT_EQ(memberKeys(picts.getChild(0)), (std::vector<std::string>{"UID1", "UID2", "Start", "Period", "ColCount"}));
    EXPECT_EQ(memberKeys(picts.getChild(1)),
              (std::vector<std::string>{"UID1", "UID2", "Start", "RotColCount", "Duration", "StartAngle", "Spacing"}));
    // A picture missing from the map gets UID1 0, while UID2 is its hash in either case.
    EXPECT_EQ(picts.getChild(0).getValueForKey<uint32_t>("UID1"), 0u);
    EXPECT_EQ(picts.getChild(0).getValueForKey<uint32_t>("UID2"), 0xABCDEF01u);
    EXPECT_EQ(picts.getChild(1).getValueForKey<uint32_t>("UID1"), 77u);

    // A real stays a real in the text the prop reads.
    const std::string text = show.serialize();
    EXPECT_NE(text.find("\"Period\" : 2.0"), std::string::npos) << text;
    EXPECT_LT(text.find("\"ShowLen\""), text.find("\"Picts\""));

    // Setting the show again changes its length and repeat flag but leaves the two pictures in
    // place.
    cache.setShow(60000, true);
    EXPECT_EQ(memberKeys(cache.getShowJson({})), (std::vector<std::string>{"ShowLen", "ShowRepeat", "Picts"}));
    EXPECT_EQ(cache.pictureKeys().size(), 2u);

    cache.clearElementCache();
    EXPECT_TRUE(cache.isEmpty());
    EXPECT_EQ(cache.getShowLength(), 0);
    EXPECT_FALSE(cache.done);
    EXPECT_NE(cache.getLog().find("CLEAR ELEMENT CACHE\n"), std::string::npos);
}

TEST(Zpoi2imageCache, picturesAreFoundByContentAndPrunedByPictureKey)
{
    Zpoi2imageCache cache(strip(80, 2, true));
    auto make = [](uint32_t hash, const char* name) {
        auto image = std::make_shared<Zpoi2image>();
        // An image has two keys: findImage goes by the content key, pruneUnused by the picture
        // key.
        image->contentKey.hash = hash;
        image->contentKey.ids = {10, 80};
        image->pictureKey.set(hash, 40);
        image->text = "*L4\n";
        image->name = name;
        return image;
    };
    auto a = make(1, "a.png");
    auto b = make(2, "b.png");
    cache.addImage(a);
    cache.addImage(b);
    EXPECT_EQ(cache.findImage(a->contentKey), a);
    ImageKey otherSize = a->contentKey;
    // Same hash, other ids: the hash alone must not match.
    otherSize.ids = {11, 80};
    EXPECT_EQ(cache.findImage(otherSize), nullptr);

    auto copies = cache.copyImages();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(copies[0], a);
    EXPECT_EQ(copies[0]->text, a->text);

    // The argument names the pictures to keep, so a goes and b stays as the same object.
    cache.pruneUnused({b->pictureKey});
    ASSERT_EQ(cache.getImages().size(), 1u);
    EXPECT_EQ(cache.getImages()[0], b);
    const std::string log = cache.getLog();
    EXPECT_NE(log.find("ADDED " + a->describe() + " \n"), std::string::npos);
    EXPECT_NE(log.find("ERASE " + a->describe() + " \n"), std::string::npos);
    // The hash as eight digits, the 40 of the picture key, the content key's 10 and 80, then the
    // name, padded into columns.
    EXPECT_EQ(a->describe(), "00000001 " + std::string("       40 ") + std::string("    10 80 ") + "  a.png");
}

} // namespace
} // namespace ks
