#pragma once
// Waits for remotes a device list found to finish their handshake, running the discovery passes
// its polling thread would: a remote whose answer came too late (on a loaded machine) is asked
// again at the next pass, as in the running application.
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "support/Waiting.h"

#include <chrono>
#include <memory>
#include <vector>

namespace ks::test {

inline bool waitForHandshakes(DeviceList& list, const std::vector<std::shared_ptr<RemoteDevice>>& remotes,
                              std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    return waitFor([&] {
        bool done = true;
        bool askAgain = false;
        for (const auto& remote : remotes) {
            if (remote->isInitialized())
                continue;
            done = false;
            // It said it got no answer and has nothing left to send: the next pass asks again,
            // and the flag tells whether that one failed too.
            if (remote->notResponding && remote->isIdle()) {
                remote->notResponding = false;
                askAgain = true;
            }
        }
        if (askAgain)
            list.checkDevices();
        return done;
    }, limit);
}

} // namespace ks::test
