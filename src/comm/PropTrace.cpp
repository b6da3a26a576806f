#include "comm/PropTrace.h"

#include <algorithm>

namespace ks {

bool canBeSameProp(const PropTrace& known, const PropTrace& seen)
{
    // A serial number survives a restart; a port's name goes to whatever comes next.
    const bool sameKey = !known.usbSerial.empty() && !seen.usbSerial.empty() ? known.usbSerial == seen.usbSerial
                                                                              : known.port == seen.port;
    if (!sameKey)
        return false;
    return known.name.empty() || seen.name.empty() || known.name == seen.name;
}

PropChoice chooseSameProp(const PropTrace& known, const std::vector<PropTrace>& candidates)
{
    PropChoice choice;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (!canBeSameProp(known, candidates[i]))
            continue;
        // A second one that can be it: neither is taken for it by a guess.
        if (choice.index)
            return {std::nullopt, true};
        choice.index = i;
    }
    return choice;
}

PropReturn judgeReturn(const PropPast& past, const PropTrace& back, bool serialShared)
{
    const PropTrace& known = past.trace;
    const bool bothSerials = !known.usbSerial.empty() && !back.usbSerial.empty();
    if ((bothSerials && known.usbSerial != back.usbSerial) ||
        (!known.name.empty() && !back.name.empty() && known.name != back.name))
        return PropReturn::Another;
    if (std::find(past.ports.begin(), past.ports.end(), back.port) != past.ports.end())
        return PropReturn::Same;
    // Without serial numbers only the port tells a prop.
    if (!bothSerials)
        return PropReturn::Another;
    if (past.ranApplication && !back.bootLoader)
        return PropReturn::CannotTell;
    return serialShared ? PropReturn::CannotTell : PropReturn::Same;
}

} // namespace ks
