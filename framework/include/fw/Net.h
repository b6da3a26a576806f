#pragma once
// HTTP(S) downloads over libcurl: one blocking GET with a time-out, certificates and host names
// checked, redirects followed only to http and https, and the body size capped. A stop check
// polled during the transfer ends it early. Any thread; each call uses its own handle.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace ks::fw::net {

struct GetOptions {
    // The whole transfer, connection included.
    std::chrono::milliseconds timeout{30000};
    // A longer body fails the transfer.
    size_t maxBytes = 1024 * 1024;
    // Polled several times a second; true ends the transfer as failed.
    std::function<bool()> stopRequested;
};

struct GetResult {
    bool ok = false;
    // The HTTP status when a response arrived, else 0.
    long status = 0;
    std::string body;
    // What went wrong, for the log; empty when ok.
    std::string error;
};

// Only http and https addresses are fetched; a status of 400 or more is a failure.
GetResult get(const std::string& url, const GetOptions& options = {});

// `text` with every byte that may not stand in a URL percent-escaped (UTF-8 bytes one by one);
// the reserved characters and existing escapes stay.
std::string escapeUrl(const std::string& text);

// True for an address that starts with "http://" or "https://" (any letter case) and names a host.
bool isWebAddress(const std::string& text);

} // namespace ks::fw::net
