/*
 * Renders the calling thread's pthread handle as pointer-sized hexadecimal text, formatted in a
 * local buffer.
 */
#include "utils/Thread.h"

#include <pthread.h>

#include <cinttypes>
#include <cstdio>

namespace ks::utils {

std::string getThreadPrefix()
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "[thread: 0x%" PRIxPTR "] ", reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(pthread_self())));
    return buf;
}

} // namespace ks::utils
