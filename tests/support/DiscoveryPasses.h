#pragma once
// Discovery passes run by a test as the list's polling thread runs them: until what the test
// waits for holds. A probe answered too late on a loaded machine leaves its port alone until its
// back-off ends, and a prop whose bank reading was cut short is read again at a later pass.
#include "comm/DeviceList.h"
#include "support/Waiting.h"

#include <chrono>
#include <functional>

namespace ks::test {

inline bool passUntil(DeviceList& list, const std::function<bool()>& found,
                      std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    return waitFor([&] {
        list.checkDevices();
        return found();
    }, limit);
}

} // namespace ks::test
