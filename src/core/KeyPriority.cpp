/*
 * Keeps one int, initially 0, that callers read or assign through the returned reference.
 */
#include "core/KeyPriority.h"

namespace ks {

int& KeyPriority::get()
{
    static int priority = 0;
    return priority;
}

} // namespace ks
