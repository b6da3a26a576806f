#pragma once
// Device configuration files (".fcfg"): one "key:value" line per parameter, ended by a line feed,
// in ascending byte order of the keys. A file comes from outside, so what it would write into a
// device's edited parameters is checked first: only keys the device lists, a number where the
// device holds a number, LED buffer indices within 0..599, LED counts within 0..600, no output
// over 600 LEDs, and no control character in the device name. Pure functions; any thread.
#include <map>
#include <string>
#include <vector>

namespace ks::configfile {

using ParamMap = std::map<std::string, std::string>;

struct Checked {
    // The lines to import, as the file gives them.
    ParamMap values;
    // Keys of lines refused by the checks, in file order; lines for keys the device does not
    // list, lines that are not "key:value" and empty values are ignored without a mention.
    std::vector<std::string> refused;
};

// Every entry as "key:value\n", in the map's order.
std::string format(const ParamMap& params);
// The lines of `text` (CR, LF or CR LF ends) that may go into `edited`, whose keys the device
// listed; `loaded` tells which values are numbers.
Checked check(const std::string& text, const ParamMap& edited, const ParamMap& loaded);
// True when the text begins with a number as the parameter rules read it (decimal, or
// hexadecimal when it holds "0x").
bool readsAsNumber(const std::string& text);
// The status line for refused keys: the first few named, the rest counted.
std::string refusedText(const std::string& fileName, const std::vector<std::string>& refused);

} // namespace ks::configfile
