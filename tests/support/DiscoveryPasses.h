#pragma once
// Discovery passes run by a test as the list's polling thread runs them: until what the test
// waits for holds. A probe answered too late on a loaded machine leaves its port alone until its
// back-off ends, and a prop whose bank reading was cut short is read again at a later pass.
#include "comm/DeviceList.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "support/Waiting.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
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

// The list holds `count` pixel props, each found, initialised and with every bank told: what the
// prop answered to the pass's questions has been read, however late it came.
inline bool propsRead(DeviceList& list, size_t count)
{
    const auto props = list.getZpoiDevices();
    return props.size() == count && std::all_of(props.begin(), props.end(), [](const auto& zpoi) {
               return zpoi->isInitialized() && !zpoi->needsBankReading();
           });
}

} // namespace ks::test
