// Feeds arbitrary text to the binary show compiler: it must never crash, a show it accepts must
// be self-consistent (trailer offset + trailer = size, magic in place), and the same text fed in
// chunks cut anywhere must compile to the same bytes.
#include "formats/ZpoiCompiler.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The UID's fourth byte carries random bits; its time comes from a fixed clock.
bool sameShow(std::string a, std::string b)
{
    if (a.size() > 3 && b.size() > 3) {
        a[3] = char(a[3] & 0x03);
        b[3] = char(b[3] & 0x03);
    }
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool clockSet = [] {
        ks::setSequenceUidClock([](uint64_t& seconds, uint64_t& nanoseconds) {
            seconds = 1700000000;
            nanoseconds = 0;
        });
        return true;
    }();
    (void)clockSet;

    const std::string text(reinterpret_cast<const char*>(data), size);
    ks::ZpoiCompiler compiler(text);
    const std::string& out = compiler.output;

    // Chunks whose lengths come from the text itself.
    ks::ZpoiCompiler chunks;
    for (size_t at = 0; at < size;) {
        const size_t n = std::min<size_t>(size - at, 1 + data[at] % 23);
        chunks.feed(std::string_view(text).substr(at, n));
        at += n;
    }
    chunks.finish();
    if (!sameShow(chunks.output, out) || chunks.failed != compiler.failed || chunks.resultCode != compiler.resultCode) {
        std::abort();
    }

    if (compiler.failed || out.empty()) {
        return 0;
    }
    if (out.size() < 8 + 128 || std::memcmp(out.data() + out.size() - 4, "sIOP", 4) != 0) {
        std::abort();
    }
    const uint8_t* t = reinterpret_cast<const uint8_t*>(out.data()) + out.size() - 128;
    const uint32_t offset = uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24;
    if (offset + 128u != out.size()) {
        std::abort();
    }
    return 0;
}
