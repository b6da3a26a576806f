// The OSC codec: the bytes a message and a bundle encode to, typed reads and their failures, and
// the decoding of received packets, well-formed, malformed and cut short.
#include "osc/OscBundle.h"
#include "osc/OscMessage.h"
#include "osc/OscReceiverBase.h"
#include "osc/OscTimeTag.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ks::osc {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks the OSC codec in both directions, with helpers that move between text, messages and raw
// packets. A text with embedded NULs has to come in as a std::string built with an explicit
// length, since a plain literal would end at its first NUL. The tests encode with getPacketBuffer,
// drop the length prefix and pass the rest to decode, which calls the receiver's own parser.
// Malformed packets are written out by hand, and their failure is read from the result flag and
// the captured log.
Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The OSC packet of a buffer, without its length prefix.
Bytes packetOf(const Message& message)
{
    // The first four bytes hold the length of what follows, which the decoder does not expect.
    const ByteBufferRef buffer = message.getPacketBuffer();
    return Bytes(buffer->begin() + 4, buffer->end());
}

// Returns whatever was decoded even when the packet fails, so a caller that cares about failure
// has to pass ok.
std::vector<Message> decode(const Bytes& packet, bool* ok = nullptr)
{
    std::vector<Message> messages;
    const bool result = ReceiverBase::decodeData(packet.data(), packet.size(), messages);
    if (ok)
        *ok = result;
    return messages;
}

TEST(OscMessageTest, encodesAddressTagsAndArgumentsWithTheirPadding)
{
    Message empty("/a");
    // The prefix 8 counts four address bytes and four tag bytes but not itself, while
    // getPacketSize gives 12 with it. A message without arguments still carries the comma of its
    // tag string.
    EXPECT_EQ(*empty.getPacketBuffer(), (Bytes{0, 0, 0, 8, '/', 'a', 0, 0, ',', 0, 0, 0}));
    EXPECT_EQ(empty.getPacketSize(), 12u);

    // The expected tags and data are written separately, each already padded to a multiple of four
    // bytes.
    struct Case {
        const char* name;
        std::function<void(Message&)> append;
        Bytes tags;
        Bytes data;
    };
    // Strings need a terminating NUL before padding, so four characters take 8 bytes, while a blob
    // of four needs no padding after its size. The tag string follows the string rule: ",iii" and
    // its NUL are five bytes, padded to 8. Numbers are big-endian, so 258 ends in 1, 2. A bool
    // lives in its tag alone and adds no data.
    const Case cases[] = {
        {"int", [](Message& m) { m.append(int32_t(-2)); }, {',', 'i', 0, 0}, {0xff, 0xff, 0xff, 0xfe}},
        {"float", [](Message& m) { m.append(1.0f); }, {',', 'f', 0, 0}, {0x3f, 0x80, 0, 0}},
        {"double", [](Message& m) { m.append(2.0); }, {',', 'd', 0, 0}, {0x40, 0, 0, 0, 0, 0, 0, 0}},
        {"int64", [](Message& m) { m.append(int64_t(258)); }, {',', 'h', 0, 0}, {0, 0, 0, 0, 0, 0, 1, 2}},
        {"time tag", [](Message& m) { m.appendTimeTag(1); }, {',', 't', 0, 0}, {0, 0, 0, 0, 0, 0, 0, 1}},
        {"char", [](Message& m) { m.append('A'); }, {',', 'c', 0, 0}, {0, 0, 0, 0x41}},
        {"midi", [](Message& m) { m.appendMidi(1, 144, 60, 127); }, {',', 'm', 0, 0}, {0x01, 0x90, 0x3c, 0x7f}},
        {"true", [](Message& m) { m.append(true); }, {',', 'T', 0, 0}, {}},
        {"string of 4", [](Message& m) { m.append("abcd"); }, {',', 's', 0, 0}, {'a', 'b', 'c', 'd', 0, 0, 0, 0}},
        {"string of 5", [](Message& m) { m.append(std::string("abcde")); }, {',', 's', 0, 0},
         {'a', 'b', 'c', 'd', 'e', 0, 0, 0}},
        {"blob of 4", [](Message& m) { m.append(Bytes{1, 2, 3, 4}); }, {',', 'b', 0, 0}, {0, 0, 0, 4, 1, 2, 3, 4}},
        {"blob of 5", [](Message& m) { m.append(Bytes{1, 2, 3, 4, 5}); }, {',', 'b', 0, 0},
         {0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0}},
        {"three ints", [](Message& m) { m.append(1); m.append(2); m.append(3); }, {',', 'i', 'i', 'i', 0, 0, 0, 0},
         {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}},
    };
    for (const Case& c : cases) {
        Message message("/a");
        c.append(message);
        // The address "/a" with its NUL and one byte of padding, in front of each case's tags and
        // data.
        Bytes expected = {'/', 'a', 0, 0};
        expected.insert(expected.end(), c.tags.begin(), c.tags.end());
        expected.insert(expected.end(), c.data.begin(), c.data.end());
        EXPECT_EQ(packetOf(message), expected) << c.name;
        // Decoding gives the same message back, argument records and data alike.
        const auto decoded = decode(packetOf(message));
        ASSERT_EQ(decoded.size(), 1u) << c.name;
        EXPECT_EQ(decoded[0], message) << c.name;
    }
}

TEST(OscMessageTest, argumentRecordsAndTypedReads)
{
    Message message("/x");
    message.append(true);
    message.append('A');
    message.append(7);
    // A bool has no bytes in the data, which its record shows as offset -1 and size 0. The reads
    // below check that the arguments after it are still found.
    EXPECT_EQ(message[0].getOffset(), -1);
    EXPECT_EQ(message[0].getSize(), 0u);
    EXPECT_EQ(message.getTypeTags(), "Tci");
    EXPECT_TRUE(message.getBool(0));
    EXPECT_EQ(message.getChar(1), 'A');
    EXPECT_EQ(message.getInt32(2), 7);
    std::ostringstream text;
    message[1].printValue(text);
    EXPECT_EQ(text.str(), "<CHAR>: 65") << "the code, not the character";

    // FAIL returns from the test rather than throwing, so the handler below cannot swallow a
    // missing exception. Reads do not convert: an integer asked for as a float throws, with the
    // address and both type names in the text.
    try {
        message.getFloat(2);
        FAIL();
    } catch (const Message::ExcNonConvertible& e) {
        EXPECT_STREQ(e.what(), "/x: expected type: FLOAT, actual type: INTEGER_32");
    }
    Message withFloat("/y");
    withFloat.append(1.5f);
    try {
        withFloat.getTimeTag(0);
        FAIL();
    } catch (const Message::ExcNonConvertible& e) {
        // A time tag read reports INTEGER_64 as the expected type, not a name of its own.
        EXPECT_STREQ(e.what(), "/y: expected type: INTEGER_64, actual type: FLOAT");
    }
    try {
        // The message has three arguments, so index 5 is past the end and gets a different
        // exception from a wrong type.
        message.getInt32(5);
        FAIL();
    } catch (const Message::ExcIndexOutOfBounds& e) {
        EXPECT_STREQ(e.what(), "5 out of bounds from address, /x");
    }
    // The cast makes a value without a name; the lookup has to answer with a fallback text.
    EXPECT_STREQ(argTypeName(static_cast<ArgType>('r')), "Unknown ArgType");
}

TEST(OscMessageTest, copiesOwnTheirArgumentsAndReencodingClearsOldBytes)
{
    auto original = std::make_unique<Message>("/copy");
    original->append(std::string("text"));
    // Encodes before copying, so that the original already has a buffer which a shallow copy would
    // share.
    original->getPacketBuffer();
    Message copy(*original);
    // The copy is made first because the move may empty the original. Destroying the original
    // afterwards exposes anything that still points into it.
    Message moved(std::move(*original));
    original.reset();
    // Each reads through its own data, not the destroyed original's.
    EXPECT_EQ(copy[0].asString(), "text");
    EXPECT_EQ(moved[0].asString(), "text");
    // Compares the buffer handles, not the bytes, which would be equal either way.
    EXPECT_NE(copy.getPacketBuffer(), moved.getPacketBuffer()) << "a copy encodes into a buffer of its own";

    Message message("/a-long-address");
    // The long address takes 16 bytes and "/ab" takes 4. Encoding the long one first would leave
    // its tail in the packet if the second encoding did not start from a clean buffer.
    message.getPacketBuffer();
    message.setAddress("/ab");
    EXPECT_EQ(packetOf(message), (Bytes{'/', 'a', 'b', 0, ',', 0, 0, 0}));
}

TEST(OscMessageTest, bundlesCarryTheirElementsWithLengthPrefixes)
{
    Bundle bundle;
    // The length 16 is eight bytes of "#bundle" with its NUL and eight of time tag. A new bundle's
    // time tag is 1.
    Bytes header = {0, 0, 0, 16, '#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(*bundle.getPacketBuffer(), header);
    bundle.setTimeTag(0x0102030405060708ull);
    Message first("/a");
    first.append(1);
    Message second("/b");
    bundle.append(first);
    bundle.append(second);
    const ByteBufferRef buffer = bundle.getPacketBuffer();
    // Each element keeps its own length prefix inside the bundle, so full packet sizes are added
    // to the 20 header bytes.
    ASSERT_EQ(buffer->size(), 20u + first.getPacketSize() + second.getPacketSize());
    // The time tag follows the 4-byte prefix and the 8-byte name, so it fills bytes 12 to 19,
    // highest byte first.
    EXPECT_EQ(Bytes(buffer->begin() + 12, buffer->begin() + 20), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

    bool ok = false;
    // Both messages come back in the order they were appended.
    const auto messages = decode(Bytes(buffer->begin() + 4, buffer->end()), &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], first);
    EXPECT_EQ(messages[1], second);
}

TEST(OscMessageTest, malformedPacketsFailWithTheirLogLine)
{
    struct Case {
        const char* name;
        Bytes packet;
        const char* logged;
    };
    // The explicit lengths decide where each packet is cut. The short int has two of its four data
    // bytes, the short double four of eight, and the blob announces 9 bytes with three following.
    // The cut bundle header has two bytes of time tag, and the cut element two bytes of its size.
    const Case cases[] = {
        {"no NUL", bytesOf("/abc"), "Problem Parsing Message: No address."},
        {"empty", {}, "Problem Parsing Message: No address."},
        {"no comma", bytesOf(std::string("/abc\0\0\0\0xi\0\0", 12)), "] not properly formatted; no , seperator."},
        {"tags without NUL", bytesOf(std::string("/ab\0,iii", 8)), "Types not complete."},
        {"int cut short", bytesOf(std::string("/ab\0,i\0\0\0\0", 10)), "Argument past the end"},
        {"blob too long", bytesOf(std::string("/ab\0,b\0\0\0\0\0\x09xyz", 15)), "Blobs size is too long."},
        {"string without NUL", bytesOf(std::string("/ab\0,s\0\0abcd", 12)), "String not terminated."},
        {"double cut short", bytesOf(std::string("/ab\0,d\0\0\0\0\0\0", 12)), "Argument past the end"},
        {"bundle header cut", bytesOf(std::string("#bundle\0\0\0", 10)), "No time tag."},
        {"element size cut", bytesOf(std::string("#bundle\0\0\0\0\0\0\0\0\1\0\0", 18)), "Segment Size is incomplete."},
    };
    for (const Case& c : cases) {
        // A fresh capture per case, so a line logged for an earlier packet cannot satisfy this
        // one.
        test::LogCapture log;
        // Starts as the opposite of the expected result, so a decode that left it untouched would
        // fail the check.
        bool ok = true;
        EXPECT_TRUE(decode(c.packet, &ok).empty()) << c.name;
        EXPECT_FALSE(ok) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name << ": " << log.text();
    }
}

TEST(OscMessageTest, tagsWithoutDataAndUnknownTagsReadNothing)
{
    // The address takes 4 bytes, the tags with their NUL 8, and the data the last 8, which start
    // with a NUL.
    const auto messages = decode(bytesOf(std::string("/t\0\0,TFNISq\0\0\0\0\1x\0\0\0", 20)));
    ASSERT_EQ(messages.size(), 1u);
    const Message& m = messages[0];
    ASSERT_EQ(m.getNumArgs(), 6u);
    // Index 4 is left out because the 'S' argument does take bytes: the string ends at its first
    // NUL and is padded to four.
    for (size_t i : {0u, 1u, 2u, 3u, 5u})
        EXPECT_EQ(m[i].getSize(), 0u) << i;
    // 'S' reads the string at the data's start; 'q' reads nothing, so the data ends there.
    EXPECT_EQ(m[4].getSize(), 4u);
    // Its bytes were consumed, but the tag is not a string type to the reader, so asString refuses
    // it.
    EXPECT_THROW(m[4].asString(), Message::ExcNonConvertible);
    EXPECT_STREQ(argTypeName(m.getArgType(4)), "Unknown ArgType");
}

TEST(OscMessageTest, bundleFailuresKeepTheMessagesBeforeThem)
{
    Message first("/first");
    const ByteBufferRef element = first.getPacketBuffer();
    Bytes bundle = bytesOf(std::string("#bundle\0\0\0\0\0\0\0\0\1", 16));
    // The whole buffer goes in, prefix included, since an element's length prefix is also its size
    // field in a bundle.
    bundle.insert(bundle.end(), element->begin(), element->end());
    // Announces 40 bytes where four follow, so the second element fails after the first has been
    // decoded.
    bundle.insert(bundle.end(), {0, 0, 0, 40, '/', 'b', 0, 0});
    test::LogCapture log;
    bool ok = true;
    const auto messages = decode(bundle, &ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].getAddress(), "/first");
    EXPECT_TRUE(log.contains("Problem Parsing Bundle: Segment Size is greater than bundle size."));

    // An empty bundle decodes to nothing, and succeeds.
    ok = false;
    // The first 16 bytes are the bundle's name and time tag, with no element after them.
    EXPECT_TRUE(decode(Bytes(bundle.begin(), bundle.begin() + 16), &ok).empty());
    EXPECT_TRUE(ok);
}

TEST(OscMessageTest, bundlesNestAtMostEightDeep)
{
    // The innermost bundle counts as depth 1 and the loop wraps it depth - 1 times, so nested(8)
    // makes seven wrappers around it.
    auto nested = [](int depth) {
        Message message("/deep");
        Bundle inner;
        inner.append(message);
        for (int level = 1; level < depth; ++level) {
            Bundle outer;
            outer.append(inner);
            inner = outer;
        }
        const ByteBufferRef buffer = inner.getPacketBuffer();
        return Bytes(buffer->begin() + 4, buffer->end());
    };
    bool ok = false;
    EXPECT_EQ(decode(nested(8), &ok).size(), 1u);
    EXPECT_TRUE(ok);
    test::LogCapture log;
    // One level past the limit loses the message inside it and fails the whole packet.
    EXPECT_TRUE(decode(nested(9), &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.contains("nested more than 8 deep"));
}

TEST(OscMessageTest, printsMessagesAndTimeTags)
{
    Message message("/p");
    message.append(3);
    message.append(std::string("hi"));
    // Set by hand, because this message was not received from a socket and the printed form
    // includes the sender.
    message.setSender(asio::ip::make_address("127.0.0.1"), 9000);
    std::ostringstream text;
    text << message;
    EXPECT_EQ(text.str(), "Address: /p\nSender Ip Address: 127.0.0.1 Port: 9000\n\t<INTEGER_32>: 3\n\t<STRING>: hi\n");
    EXPECT_EQ(packetAddress(message.getPacketBuffer()), "/p");
    // Three bytes are too short to hold even the length prefix, and the answer is an empty address
    // rather than a failure.
    EXPECT_EQ(packetAddress(Bytes{1, 2, 3}), "");

    // Seconds since 1900 above, microseconds below.
    const uint64_t tag = timeTagAfter(0, 10, 1500000);
    int64_t seconds = 0, micros = 0;
    timeUntil(tag, &seconds, &micros);
    EXPECT_GE(seconds * 1000000 + micros, 11000000);
    EXPECT_LE(seconds * 1000000 + micros, 11600000);
    // The excess microseconds have been carried into the seconds, so the low half of the tag stays
    // under one million.
    EXPECT_LT(tag & 0xffffffffull, 1000000u);
    // The text depends on the clock, so its length is checked instead of its content.
    EXPECT_EQ(timeTagToString(timeTagNow(0), false).size(), 8u);
}

} // namespace
} // namespace ks::osc
