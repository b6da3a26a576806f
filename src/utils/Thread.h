#pragma once
#include <string>

namespace ks::utils {

// "[thread: 0x...] ": the calling thread's native handle, for log texts written on workers.
std::string getThreadPrefix();

} // namespace ks::utils
