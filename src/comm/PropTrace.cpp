#include "comm/PropTrace.h"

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

} // namespace ks
