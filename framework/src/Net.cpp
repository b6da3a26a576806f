/*
 * Fetches an http or https address into memory with libcurl, blocking until the transfer ends.
 * get() gives each call its own handle and a Transfer on its stack, which onData fills with the
 * body and onProgress uses to ask whether to stop. Both callbacks run inside curl_easy_perform on
 * the calling thread, so Transfer needs no lock. The body is handed over only on success;
 * otherwise error says what went wrong.
 */
#include "fw/Net.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace ks::fw::net {

namespace {

void initCurlOnce()
{
    // Threads that arrive during the first call wait here until curl's global setup has finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    const GetOptions* options = nullptr;
    std::string body;
    // Tells a body refused for its size from other write errors, which curl reports with the same
    // code.
    bool tooLarge = false;
};

size_t onData(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // With maxBytes 10 and 8 bytes held, a piece of 2 is accepted and a piece of 3 ends the
    // transfer.
    if (t->body.size() + n > t->options->maxBytes) {
        t->tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    t->body.append(data, n);
    return n;
}

// A non-zero result makes curl end with CURLE_ABORTED_BY_CALLBACK. Without a stopRequested
// function the transfer runs on.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    return t->options->stopRequested && t->options->stopRequested() ? 1 : 0;
}

std::string lowerPrefix(const std::string& text, size_t n)
{
    std::string s = text.substr(0, n);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

bool isWebAddress(const std::string& text)
{
    size_t hostStart = 0;
    if (lowerPrefix(text, 7) == "http://")
        hostStart = 7;
    else if (lowerPrefix(text, 8) == "https://")
        hostStart = 8;
    else
        return false;
    // A host: at least one character before the path, query or fragment.
    return hostStart < text.size() && text[hostStart] != '/' && text[hostStart] != '?' && text[hostStart] != '#';
}

// Escapes a whole address, not a single query value: delimiters such as & and / stay. So does %,
// which keeps existing escapes from being escaped twice: "a b%20c" becomes "a%20b%20c".
std::string escapeUrl(const std::string& text)
{
    static const std::string allowed = "-._~:/?#[]@!$&'()*+,;=%";
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // isalnum depends on the locale and may accept bytes above 127, which must be escaped.
        if (std::isalnum(c) && c < 128) {
            out += static_cast<char>(c);
        } else if (allowed.find(static_cast<char>(c)) != std::string::npos && c != 0) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

GetResult get(const std::string& url, const GetOptions& options)
{
    GetResult result;
    if (!isWebAddress(url)) {
        result.error = "not an http or https address";
        return result;
    }
    initCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        result.error = "no transfer handle";
        return result;
    }
    Transfer transfer;
    transfer.options = &options;
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    // No signals: the time-out must work on any thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // isWebAddress sees only the first address; this holds redirects to the same two schemes.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Works only when the server announces the size; onData counts the bytes in the other cases.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    // Progress is off by default, and onProgress would not be called.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    // The size test comes first because a refusal by onData arrives as a plain write error, which
    // the general branch below would report instead.
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.error = "the body is larger than " + std::to_string(options.maxBytes) + " bytes";
    } else if (code == CURLE_ABORTED_BY_CALLBACK) {
        result.error = "stopped";
    } else if (code != CURLE_OK) {
        // curl may leave the buffer empty, and then the general text for the code is used.
        result.error = errorText[0] ? errorText : curl_easy_strerror(code);
    } else if (result.status >= 400) {
        // An error page is a completed transfer for curl, so a 404 gets here with CURLE_OK; its
        // body is dropped and status keeps the number.
        result.error = "HTTP status " + std::to_string(result.status);
    } else {
        result.ok = true;
        result.body = std::move(transfer.body);
    }
    return result;
}

} // namespace ks::fw::net
