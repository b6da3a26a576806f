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

} // namespace ks
