#pragma once
// Room for a large string that is then written once from its start to its end (show texts and
// compiled shows of tens of megabytes). The reserved pages are marked for huge pages, so that
// their first touch costs one page fault per 2 MB instead of one per 4 KB: with small pages the
// faults, not the writing, take most of the time. Header-only: the compiler's fuzz target builds
// without the rest of the application.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include <sys/mman.h>

namespace ks::utils {

// Marks the whole huge pages inside [data, data + size); a hint that may be refused.
inline void adviseHugePages(void* data, std::size_t size)
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Grows the capacity of `text` to at least `bytes` (never shrinks it); false when the memory
// was not there, in which case the string grows as it goes.
inline bool reserveLarge(std::string& text, std::size_t bytes)
{
    if (bytes <= text.capacity())
        return true;
    try {
        text.reserve(bytes);
    } catch (const std::exception&) {
        return false;
    }
    adviseHugePages(text.data() + text.size(), text.capacity() - text.size());
    return true;
}

} // namespace ks::utils
