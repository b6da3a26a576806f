// Dispatch of decoded messages to the listeners whose address pattern matches, the log lines
// it leaves for the dialog, the inline listener and the one-time report of unknown addresses.
#include "comm/ConfigMessageQueue.h"
#include "osc/OscBundle.h"
#include "osc/OscReceiverUdp.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace ks::osc {
namespace {

// Checks which listeners a received message reaches and what is logged about it. A table first
// pins the pattern rules on their own; the other tests then send encoded messages and bundles
// straight into the receiver's dispatch, without a socket. Listeners record their calls in a local
// list, while the queue given to the receiver collects the lines meant for the dialog. The
// receiver remembers listeners and reported addresses between dispatches, so the order of the
// messages within a test matters.
TEST(OscDispatchTest, patternsMatchAsTheListenersAddressesSay)
{
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // A star needs at least one character, so "dyn*" refuses "dyn", and it is not stretched past
    // the first c: "/a*c/d" refuses "/acbc/d". Alternatives in braces are not retried either:
    // {a,ab} takes the a of "/ab" and the b is left over. A reversed range such as [c-a] matches c
    // but not b, and an unclosed bracket matches nothing here. Wildcards count in the listener's
    // pattern alone; a star in the incoming address is a plain character.
    const Case cases[] = {
        {"/kestrelon/start", "/kestrelon/start", true},
        {"/kestrelon/start", "/kestrelon/st*", false},
        {"/kestrelon/dyn*", "/kestrelon/dynmode", true},
        {"/kestrelon/dyn*", "/kestrelon/dynspeed", true},
        {"/kestrelon/dyn*", "/kestrelon/dyn", false},
        {"/a*c/d", "/abc/d", true},
        {"/a*c/d", "/acbc/d", false},
        {"/a?c", "/abc", true},
        {"/a?c", "/ac", false},
        {"/[a-c]", "/b", true},
        {"/[a-c]", "/d", false},
        {"/[!a-c]", "/d", true},
        {"/[c-a]", "/c", true},
        {"/[c-a]", "/b", false},
        {"/[xy]", "/x", true},
        {"/[xy]", "/z", false},
        {"/{foo,bar}", "/foo", true},
        {"/{foo,bar}", "/bar", true},
        {"/{a,ab}", "/ab", false},
        {"/x{,y}z", "/xz", true},
        {"/x{y,}", "/x", false},
        {"/a", "/ab", false},
        {"/ab", "/a", false},
        {"", "", true},
        {"/a", "", false},
        {"/[ab", "/a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReceiverBase::matchesPattern(c.text, c.pattern), c.matches) << c.pattern << " on " << c.text;
}

class OscDispatch : public ::testing::Test {
protected:
    // The queue has to be in place before the first dispatch, or lines() would have nothing to
    // read.
    OscDispatch() { receiver->setMessageQueue(queue); }

    void dispatch(const Message& message)
    {
        // The local reference keeps the bytes alive during the dispatch. The packet buffer starts
        // with a four-byte size prefix, which dispatchMethods does not expect, so it is skipped.
        const ByteBufferRef buffer = message.getPacketBuffer();
        receiver->dispatchMethods(buffer->data() + 4, buffer->size() - 4, asio::ip::make_address("127.0.0.1"), 5000);
    }
    // Puts the kind before the text, so one comparison checks both: 0 for a received message, 2
    // for the report of an unknown address.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const auto& line : queue->getLines())
            out.push_back(std::to_string(line.kind) + " " + line.text);
        return out;
    }

    // Declared before the receiver, which is built with it and must be destroyed first.
    asio::io_context io;
    std::shared_ptr<ReceiverUdp> receiver = std::make_shared<ReceiverUdp>(0, asio::ip::udp::v4(), io);
    std::shared_ptr<ConfigMessageQueue> queue = std::make_shared<ConfigMessageQueue>();
};

TEST_F(OscDispatch, everyMatchingListenerIsCalledInOrderEachWithItsLogLine)
{
    std::vector<std::string> calls;
    receiver->setListener("/a/*", [&](const Message& m) { calls.push_back("star " + m.getAddress()); });
    receiver->setListener("/a/b", [&](const Message& m) { calls.push_back("exact " + std::to_string(m.getSenderPort())); });
    receiver->setListener("/c", [&](const Message&) { calls.push_back("c"); });
    // Replacing keeps the place.
    receiver->setListener("/a/*", [&](const Message& m) { calls.push_back("star2 " + m.getAddress()); });
    Message message("/a/b");
    message.append(2);
    message.append(1.5f);
    message.append(std::string("x"));
    message.append(true);
    message.append(ByteBuffer{1});
    dispatch(message);
    EXPECT_EQ(calls, (std::vector<std::string>{"star2 /a/b", "exact 5000"}));
    // A true is logged as 1, and a blob by its type without its bytes. Two listeners match, so the
    // same line is expected twice.
    const std::string line = ">>> /a/b args(5)   INTEGER_32 : 2  FLOAT : 1.5  STRING : x  BOOL_T : 1  BLOB";
    EXPECT_EQ(lines(), (std::vector<std::string>{"0 " + line, "0 " + line}));

    receiver->removeListener("/a/*");
    calls.clear();
    dispatch(Message("/a/b"));
    EXPECT_EQ(calls, (std::vector<std::string>{"exact 5000"}));
}

TEST_F(OscDispatch, anUnknownAddressIsReportedOnceAndBrandAddressesGoInline)
{
    test::LogCapture log;
    dispatch(Message("/x"));
    dispatch(Message("/x"));
    // Both lines come from the first message; the second "/x" leaves none at all.
    EXPECT_EQ(lines(), (std::vector<std::string>{"0 >>> /x args(0)  ",
                                                 "2 Message: /x doesn't have a listener. Disregarding."}));
    EXPECT_EQ(log.count("doesn't have a listener"), 1);

    // Without the inline word, a brand address is only one more unknown address.
    dispatch(Message("/kestrelon/xyz"));
    dispatch(Message("/kestrelon/xyz"));
    // Two lines for the new address and none for its repeat: 2 + 2 = 4.
    EXPECT_EQ(lines().size(), 4u);

    std::vector<std::string> inlined;
    receiver->setInlineListener("kestrelon", [&](std::string address) { inlined.push_back(address); });
    dispatch(Message("/kestrelon/abc"));
    dispatch(Message("/kestrelon/abc"));
    // The word is found further along the address too, not just at its start. Inline messages are
    // not held back as repeats: each of the three adds one line, so 4 becomes 7.
    dispatch(Message("/show/kestrelon/1"));
    EXPECT_EQ(inlined, (std::vector<std::string>{"/kestrelon/abc", "/kestrelon/abc", "/show/kestrelon/1"}));
    EXPECT_EQ(lines().size(), 7u);
}

TEST_F(OscDispatch, reportsStopAtTheCapOfRememberedAddresses)
{
    test::LogCapture log;
    // Each address is new, so the last 50 go past the cap. They share one closing line instead of
    // a report each, which keeps a flood of made-up addresses from filling the log.
    for (size_t i = 0; i < ReceiverBase::maxReportedAddresses + 50; ++i)
        dispatch(Message("/unknown/" + std::to_string(i)));
    EXPECT_EQ(log.count("doesn't have a listener"), static_cast<int>(ReceiverBase::maxReportedAddresses));
    EXPECT_EQ(log.count("the others are dropped unreported"), 1);
}

TEST_F(OscDispatch, aBundleDispatchesEachMessageWithTheSender)
{
    std::vector<std::string> calls;
    receiver->setListener("/m*", [&](const Message& m) {
        calls.push_back(m.getAddress() + " " + m.getSenderIpAddress().to_string());
    });
    Bundle bundle;
    bundle.append(Message("/m1"));
    bundle.append(Message("/m2"));
    const ByteBufferRef buffer = bundle.getPacketBuffer();
    // Called directly, not through the helper, to give a sender other than the helper's. Both
    // messages must carry it, in the order they were appended.
    receiver->dispatchMethods(buffer->data() + 4, buffer->size() - 4, asio::ip::make_address("10.1.2.3"), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"/m1 10.1.2.3", "/m2 10.1.2.3"}));
}

TEST_F(OscDispatch, refusedSendersAreLoggedOnce)
{
    // The filter returns true for a sender to let in. The second refusal of the same address is
    // still a refusal but adds no log line.
    receiver->setSenderFilter([](const asio::ip::address& sender) { return sender.to_string() == "127.0.0.2"; });
    test::LogCapture log;
    EXPECT_TRUE(receiver->acceptSender(asio::ip::make_address("127.0.0.2")));
    EXPECT_FALSE(receiver->acceptSender(asio::ip::make_address("127.0.0.3")));
    EXPECT_FALSE(receiver->acceptSender(asio::ip::make_address("127.0.0.3")));
    EXPECT_EQ(log.count("127.0.0.3 are dropped"), 1);
}

} // namespace
} // namespace ks::osc
