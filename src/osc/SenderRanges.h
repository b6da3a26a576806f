#pragma once
// Which peers may steer the application over OSC: single addresses and CIDR ranges, IPv4 and
// IPv6, as the setting "oscAllowedSenders" lists them. An IPv4 address mapped into IPv6 is
// matched as the IPv4 address it carries.
#include <asio/ip/address.hpp>

#include <string>
#include <vector>

namespace ks {

class SenderRanges {
public:
    // This machine, the private and the link-local ranges.
    static std::vector<std::string> defaults();

    SenderRanges() = default;
    // Entries that are neither an address nor a range ("10.0.0.0/8", "fe80::/10") are left out
    // and, when `refused` is given, added to it.
    static SenderRanges parse(const std::vector<std::string>& entries, std::vector<std::string>* refused = nullptr);

    bool contains(const asio::ip::address& address) const;
    bool empty() const { return ranges.empty(); }

private:
    struct Range {
        asio::ip::address network;
        unsigned prefix = 0;
    };
    std::vector<Range> ranges;
};

} // namespace ks
