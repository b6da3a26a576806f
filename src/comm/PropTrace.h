#pragma once
// What tells one pixel prop from another when it comes back under a port the application has not
// seen it on: after its restart into its boot loader or out of it, or plugged in again. One rule
// for every place that asks (discovery's props lost in their boot loaders, the rows of the update
// list, the wait for a prop after its firmware): the USB serial number when both sides have one,
// else the port's name; a name the user gave the prop, known on both sides, must agree as well.
// Cheap props share a serial number and any prop may get a port name another one left, so a prop
// counts as the one sought only when nothing else seen with it can be that one.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ks {

struct PropTrace {
    // "" when the port lists none.
    std::string usbSerial;
    std::string port;
    // The prop's own name; "" when it told none (a boot loader tells none).
    std::string name;
    // Listed running its boot loader, not its application.
    bool bootLoader = false;
};

// Nothing known of `seen` says it is another prop than `known`.
bool canBeSameProp(const PropTrace& known, const PropTrace& seen);

struct PropChoice {
    // The candidate that is the prop; none when no candidate can be it, or several can.
    std::optional<size_t> index;
    // Several can be it: which one cannot be told.
    bool unsure = false;
};

// Which of `candidates` is the prop `known`: the one that can be it, when it is the only one.
PropChoice chooseSameProp(const PropTrace& known, const std::vector<PropTrace>& candidates);

// What an update knows of the prop it waits for, to tell it when it comes back: its serial
// number and the name it told (`trace`), every port name it was listed on (its application's,
// its boot loader's, one it was plugged in again on) and whether it was seen running its
// application. The run is the update, from its start to its end or the prop's late return.
struct PropPast {
    PropTrace trace;
    std::vector<std::string> ports;
    bool ranApplication = false;
};

enum class PropReturn {
    // Its serial number or its name says it is another prop.
    Another,
    Same,
    // It can be the prop, and nothing tells that it is.
    CannotTell,
};

// Whether `back`, listed after the prop went, is that prop: the one rule for the wait after its
// firmware, a late return and a prop listed again in its boot loader. It is when it comes back on a
// port it had, or with a serial number that no other device seen in the run shares
// (`serialShared`: two devices listed at once carried it during the run). Except that an
// application away from the ports where the prop ran its own is told by its port alone: a
// restarted prop gets its port's name back, and props out of the box share their serial number
// and name, so one elsewhere may be a clone. A prop seen only in its boot loader has no such port:
// its serial number tells it.
PropReturn judgeReturn(const PropPast& past, const PropTrace& back, bool serialShared);

} // namespace ks
