// Feeds arbitrary text to the binary show compiler: it must never crash, and a show it accepts
// must be self-consistent (trailer offset + trailer = size, magic in place).
#include "formats/ZpoiCompiler.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ks::ZpoiCompiler compiler(text);
    const std::string& out = compiler.output;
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
