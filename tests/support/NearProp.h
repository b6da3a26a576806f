#pragma once
// The radio props the application tests pair with their simulated remote: "Near", in range at
// 0x2a, and others of a chosen address, name and bank list.
#include "sim/RemoteSim.h"

#include <string>
#include <utility>
#include <vector>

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

// A radio prop of the remote at 0x<id>, named `name`, with its bank list.
inline sim::RemoteSim::Prop radioProp(const std::string& id, const std::string& name, std::vector<std::string> banks)
{
    sim::RemoteSim::Prop prop;
    prop.address = "0x" + id;
    prop.listLine = "GRP>R:s;DA:" + id + ";FL:IG---+";
    prop.name = name;
    prop.productId = "K101";
    prop.infoLine = "INF>HW:RQ1;DT:20210803120000;PD:K101;UN:" + name;
    prop.bankLines = std::move(banks);
    prop.totalMemory = 100000;
    prop.freeMemory = 90000;
    return prop;
}

} // namespace ks::test
