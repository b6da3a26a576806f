/*
 * Clears the listed ports on entry and on exit, so none pass from one test's sandbox to the next.
 */
#include "support/PortSandbox.h"

#include "core/ViewState.h"
#include "fw/Serial.h"

namespace ks::test {

PortSandbox::PortSandbox()
{
    appDataDir = data_.appData();
    fw::serial::testing::hideSystemPorts(true);
    fw::serial::testing::clearPorts();
}

PortSandbox::~PortSandbox()
{
    fw::serial::testing::clearPorts();
    fw::serial::testing::hideSystemPorts(false);
}

} // namespace ks::test
