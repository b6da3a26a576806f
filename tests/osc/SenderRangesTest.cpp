// The allowed OSC senders: addresses and CIDR ranges of both families.
#include "osc/SenderRanges.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

TEST(SenderRangesTest, defaultsCoverThisMachineAndThePrivateAndLinkLocalRanges)
{
    const SenderRanges ranges = SenderRanges::parse(SenderRanges::defaults());
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},       {"127.255.0.9", true},     {"10.20.30.40", true},  {"172.16.0.1", true},
        {"172.31.255.255", true},  {"172.32.0.1", false},     {"192.168.1.20", true}, {"192.169.0.1", false},
        {"169.254.3.4", true},     {"8.8.8.8", false},        {"::1", true},          {"fd12:3456::1", true},
        {"fe80::1", true},         {"fec0::1", false},        {"2001:db8::1", false}, {"::ffff:192.168.0.7", true},
        {"::ffff:8.8.8.8", false}, {"0.0.0.0", false},
    };
    for (const auto& [address, allowed] : cases)
        EXPECT_EQ(ranges.contains(asio::ip::make_address(address)), allowed) << address;
}

TEST(SenderRangesTest, entriesAreAddressesOrRangesAndOthersAreNamed)
{
    std::vector<std::string> refused;
    const SenderRanges ranges = SenderRanges::parse(
        {" 192.168.5.9 ", "10.1.0.0/16", "10.2.3.4/0x", "300.1.1.1", "::/0", "1.2.3.4/33", "", "host.local", "1.0.0.0/-1"},
        &refused);
    // Refused entries keep their order and exact text, the empty one included. The padded first
    // entry is absent because surrounding spaces are accepted.
    EXPECT_EQ(refused, (std::vector<std::string>{"10.2.3.4/0x", "300.1.1.1", "1.2.3.4/33", "", "host.local", "1.0.0.0/-1"}));
    EXPECT_TRUE(ranges.contains(asio::ip::make_address("192.168.5.9")));
    // An entry without a prefix length admits that single address only.
    EXPECT_FALSE(ranges.contains(asio::ip::make_address("192.168.5.10")));
    EXPECT_TRUE(ranges.contains(asio::ip::make_address("10.1.200.3")));
    // A range with a malformed length is dropped whole; its address part is not kept as a single
    // host.
    EXPECT_FALSE(ranges.contains(asio::ip::make_address("10.2.3.4")));
    // "::/0" is every IPv6 address, and no IPv4 one.
    EXPECT_TRUE(ranges.contains(asio::ip::make_address("2001:db8::1")));
    EXPECT_FALSE(ranges.contains(asio::ip::make_address("8.8.8.8")));

    EXPECT_TRUE(SenderRanges::parse({"0.0.0.0/0"}).contains(asio::ip::make_address("203.0.113.5")));
    // An empty list admits nobody, not even this machine.
    EXPECT_FALSE(SenderRanges::parse({}).contains(asio::ip::make_address("127.0.0.1")));
}

} // namespace
} // namespace ks
