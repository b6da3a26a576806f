// HTTP downloads on a loopback server: bodies, failures, the size cap, the time-out and the stop
// check, and the address helpers the update dialog relies on.
#include "support/HttpServer.h"

#include "fw/Net.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace ks {
namespace {

using namespace std::chrono_literals;

TEST(Net, getReturnsTheBodyAndFailsOnErrorStatusAndOversizedBodies)
{
    test::HttpServer server;
    server.setBody(R"({"stable": {}})");
    // The space has to be escaped before the request, as it would otherwise split the request line
    // checked below.
    fw::net::GetResult r = fw::net::get(fw::net::escapeUrl(server.url("/a b")));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"stable": {}})");
    EXPECT_EQ(server.lastRequestLine(), "GET /a%20b HTTP/1.1");

    server.setBody("gone", 404);
    r = fw::net::get(server.url());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 404);
    // The server did send "gone", but the body of an error response is not handed on; the status
    // still tells what happened.
    EXPECT_TRUE(r.body.empty());

    server.setBody(std::string(5000, 'x'));
    fw::net::GetOptions small;
    // 5000 bytes against a cap of 4096 is a failure with an empty body, not a body cut to 4096
    // bytes.
    small.maxBytes = 4096;
    r = fw::net::get(server.url(), small);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.body.empty());
    small.maxBytes = 5000;
    EXPECT_TRUE(fw::net::get(server.url(), small).ok) << "a body of exactly the cap passes";
}

TEST(Net, onlyWebAddressesAreFetched)
{
    // Other schemes, plain text and an address without a host must all fail with a reason.
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "", "Error string", "http://"}) {
        SCOPED_TRACE(url);
        const fw::net::GetResult r = fw::net::get(url);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
    }
}

TEST(Net, aSilentServerTimesOutAndAStopEndsTheWaitEarly)
{
    test::HttpServer server;
    server.setSilent(true);
    fw::net::GetOptions options;
    options.timeout = 300ms;
    const fw::net::GetResult timedOut = fw::net::get(server.url(), options);
    EXPECT_FALSE(timedOut.ok);
    // No response arrived, so there is no HTTP status to report and it stays 0.
    EXPECT_EQ(timedOut.status, 0);

    std::atomic<int> polls{0};
    // With an hour to wait, only the stop check can end the call soon. It answers true from its
    // fourth poll on.
    options.timeout = std::chrono::hours(1);
    options.stopRequested = [&polls] { return ++polls > 3; };
    const fw::net::GetResult stopped = fw::net::get(server.url(), options);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.error, "stopped");
}

TEST(Net, addressHelpers)
{
    struct Case {
        const char* text;
        bool web;
    };
    // The scheme matches in either case, but a host must follow it, and a leading space is not
    // skipped.
    const Case cases[] = {
        {"https://example.org/ks", true}, {"HTTP://example.org", true}, {"http://h", true},
        {"http://", false},               {"https:///path", false},     {"Error string", false},
        {"file:///tmp/x", false},         {"javascript:alert(1)", false}, {" https://x.org", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fw::net::isWebAddress(c.text), c.web) << c.text;

    // ü becomes its two UTF-8 bytes, C3 and BC. An existing %20 is not escaped again to %2520, and
    // the separators ?, =, & and # keep their meaning.
    EXPECT_EQ(fw::net::escapeUrl("https://x.org/a b/ü?q=1&r=%20#f"), "https://x.org/a%20b/%C3%BC?q=1&r=%20#f");
    // The explicit length of 6 carries the string past its NUL, which must come out as %00.
    EXPECT_EQ(fw::net::escapeUrl(std::string("a\0b\"<>", 6)), "a%00b%22%3C%3E");
}

} // namespace
} // namespace ks
