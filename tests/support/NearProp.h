#pragma once
// The radio prop the application tests pair with their simulated remote: in range at 0x2a,
// named "Near".
#include "sim/RemoteSim.h"

#include <string>

namespace ks::test {

inline sim::RemoteSim::Prop nearProp(const std::string& productId = "K101", const std::string& hardware = "RQ1",
                                     const std::string& moreInfo = "")
{
    sim::RemoteSim::Prop prop;
    prop.address = "0x2a";
    prop.listLine = "GRP>R:s;DA:2a;FL:IG---+";
    prop.name = "Near";
    prop.productId = productId;
    prop.infoLine = "INF>HW:" + hardware + ";DT:20210803120000;PD:" + productId + ";UN:Near" + moreInfo;
    return prop;
}

// The same prop with a show "Old" in its first bank.
inline sim::RemoteSim::Prop nearPropWithAShow()
{
    sim::RemoteSim::Prop prop = nearProp();
    prop.bankLines = {"1:abcd1234 400 0 [Old]"};
    prop.totalMemory = 100000;
    prop.freeMemory = 90000;
    return prop;
}

} // namespace ks::test
