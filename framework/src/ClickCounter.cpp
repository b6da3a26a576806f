#include "fw/ClickCounter.h"

#include <cstdlib>

namespace ks::fw {

int ClickCounter::press(const StampedPress& press)
{
    // Unsigned: the difference stays right across the clock's wrap.
    const uint32_t elapsed = press.timeMs - last_.timeMs;
    const bool inRow = count_ > 0 && press.button == last_.button && elapsed <= doubleClickMs &&
                       std::abs(press.pos.x - last_.pos.x) <= radius && std::abs(press.pos.y - last_.pos.y) <= radius;
    count_ = inRow ? count_ + 1 : 1;
    last_ = press;
    return count_;
}

} // namespace ks::fw
