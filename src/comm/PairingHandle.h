#pragma once
// Placeholder row of the service list for a prop that is being paired: a name and nothing else.
#include "comm/DeviceHandle.h"

#include <string>

namespace ks {

class PairingHandle : public DeviceHandle {
public:
    explicit PairingHandle(std::string name) : name(std::move(name)) {}

    std::string getName() override { return name; }

private:
    std::string name;
};

} // namespace ks
