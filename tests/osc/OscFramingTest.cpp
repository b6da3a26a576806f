// The stream framings: SLIP encoding and decoding, and the end tests that cut units out of the
// received bytes, SLIP's and the size prefix's.
#include "osc/OscFraming.h"

#include <gtest/gtest.h>

namespace ks::osc {
namespace {

using Bytes = std::vector<uint8_t>;

// The end test over `bytes` as a stream buffer holds them: the length of the unit found, or -1.
template <typename Test>
long unitLength(const Bytes& bytes, Test test)
{
    asio::streambuf buffer;
    asio::buffer_copy(buffer.prepare(bytes.size()), asio::buffer(bytes));
    buffer.commit(bytes.size());
    const auto begin = StreamIterator::begin(buffer.data());
    const auto [at, found] = test(begin, StreamIterator::end(buffer.data()));
    if (!found) {
        EXPECT_EQ(at, begin) << "the next search starts at the first unconsumed byte";
        return -1;
    }
    return at - begin;
}

ByteBufferRef withPrefix(const Bytes& packet)
{
    auto buffer = std::make_shared<ByteBuffer>(4 + packet.size(), 0);
    buffer->at(3) = static_cast<uint8_t>(packet.size());
    std::copy(packet.begin(), packet.end(), buffer->begin() + 4);
    return buffer;
}

TEST(OscFramingTest, slipEscapesItsTwoBytesAndDelimitsEachPacket)
{
    SLIPPacketFraming slip;
    EXPECT_EQ(*slip.encode(withPrefix({0x61, 0xC0, 0x62, 0xDB, 0x63})),
              (Bytes{0xC0, 0x61, 0xDB, 0xDC, 0x62, 0xDB, 0xDD, 0x63, 0xC0}));
    EXPECT_EQ(*slip.encode(withPrefix({})), (Bytes{0xC0, 0xC0}));
    EXPECT_EQ(*slip.encode(withPrefix({1, 2, 3})), (Bytes{0xC0, 1, 2, 3, 0xC0}));

    const std::pair<Bytes, Bytes> decoded[] = {
        {{0xC0, 0x61, 0xDB, 0xDC, 0x62, 0xDB, 0xDD, 0x63, 0xC0}, {0x61, 0xC0, 0x62, 0xDB, 0x63}},
        // END anywhere is skipped; ESC before another byte goes with it; a last ESC is dropped.
        {{0x61, 0xC0, 0x62, 0xC0, 0xC0}, {0x61, 0x62}},
        {{0xC0, 0x61, 0xDB, 0x41, 0x62, 0xC0}, {0x61, 0x62}},
        {{0xC0, 0x61, 0xDB}, {0x61}},
        {{0xC0, 0xC0}, {}},
    };
    for (const auto& [unit, packet] : decoded)
        EXPECT_EQ(*slip.decode(std::make_shared<ByteBuffer>(unit)), packet);
}

TEST(OscFramingTest, slipUnitsEndAtTheFirstEndAfterTheirFirstByte)
{
    SLIPPacketFraming slip;
    const auto test = [&slip](StreamIterator begin, StreamIterator end) { return slip.findPacketEnd(begin, end); };
    EXPECT_EQ(unitLength({0xC0}, test), -1);
    EXPECT_EQ(unitLength({0xC0, 0xC0}, test), 2);
    EXPECT_EQ(unitLength({0xC0, 0x61, 0xC0, 0xC0, 0x62, 0xC0}, test), 3) << "C0 61 C0, then C0 62 C0";
    EXPECT_EQ(unitLength({0xC0, 0x62, 0xC0}, test), 3);
    EXPECT_EQ(unitLength({0xC0, 0x61, 0x62}, test), -1);

    // Asked again as bytes arrive, the same answers, without searching the same bytes twice.
    asio::streambuf buffer;
    size_t scanned = 0;
    const Bytes unit = {0xC0, 1, 2, 3, 0xC0, 9};
    for (size_t i = 0; i < unit.size(); ++i) {
        asio::buffer_copy(buffer.prepare(1), asio::buffer(&unit[i], 1));
        buffer.commit(1);
        const auto begin = StreamIterator::begin(buffer.data());
        const auto [at, found] = slip.findPacketEnd(begin, StreamIterator::end(buffer.data()), scanned);
        EXPECT_EQ(found, i >= 4) << i;
        EXPECT_EQ(at - begin, found ? 5 : 0) << i;
    }
}

TEST(OscFramingTest, theSizePrefixCompletesAtExactlyItsLengthPlusFour)
{
    const auto test = findSizePrefixedPacketEnd;
    EXPECT_EQ(unitLength({0, 0, 0}, test), -1);
    EXPECT_EQ(unitLength({0, 0, 0, 2, 7}, test), -1);
    EXPECT_EQ(unitLength({0, 0, 0, 2, 7, 8}, test), 6);
    EXPECT_EQ(unitLength({0, 0, 0, 2, 7, 8, 0, 0}, test), 6) << "later bytes stay for the next unit";
    EXPECT_EQ(unitLength({0, 0, 0, 0, 1, 2, 3, 4}, test), -1) << "a length of 0 never completes";
    EXPECT_EQ(unitLength({0xff, 0xff, 0xff, 0xfe, 1, 2}, test), -1) << "nor does a negative one";
}

} // namespace
} // namespace ks::osc
