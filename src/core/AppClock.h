#pragma once
// Application time for the layers below the window: seconds since start-up. The application
// installs the window's clock at start-up; until then, and in programs without a window, a steady
// clock counted from the first reading stands in. Tests set their own. Any thread may read it.
#include <functional>

namespace ks {

double appElapsedSeconds();
// Installs the clock behind appElapsedSeconds; empty restores the steady clock.
void setAppClock(std::function<double()> clock);

} // namespace ks
