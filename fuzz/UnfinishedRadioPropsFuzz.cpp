// Feeds arbitrary text to the reader of the kept radio props whose firmware write was left
// unfinished: it must never throw or crash, keeps only usable records, one per prop, and what it
// keeps writes back to the same records.
#include "FuzzSupport.h"

#include "firmware/UnfinishedRadioProps.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

using namespace ks;
using ks::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<UnfinishedRadioProp> props;
    try {
        props = parseUnfinishedRadioProps(std::string(reinterpret_cast<const char*>(data), size));
    } catch (...) {
        check(false, "the reader keeps every failure to itself");
    }
    check(props.size() <= UnfinishedRadioProps::mostProps, "never more than it keeps");
    std::set<uint32_t> uids;
    for (const auto& prop : props) {
        check(prop.uid != 0 && prop.uid <= 0xFFFFFEFFu, "only a uid the remote's search takes");
        check((prop.kind >= 2 && prop.kind <= 6) || prop.kind == 8 || prop.kind == 9, "only a radio prop's kind");
        check(uids.insert(prop.uid).second, "one record per prop");
    }
    check(parseUnfinishedRadioProps(unfinishedRadioPropsText(props)) == props, "what it keeps reads back the same");
    return 0;
}
