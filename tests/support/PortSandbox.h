#pragma once
// For tests that discover devices: a throwaway data folder as the application's, and a port list
// that holds only the ports the test lists itself. The system's ports come back at the end.
#include "support/TempDataDir.h"

namespace ks::test {

class PortSandbox {
public:
    PortSandbox();
    ~PortSandbox();
    PortSandbox(const PortSandbox&) = delete;
    PortSandbox& operator=(const PortSandbox&) = delete;

    const TempDataDir& data() const { return data_; }

private:
    TempDataDir data_;
};

} // namespace ks::test
