#include "project/AutosaveName.h"

#include "files/RunMarks.h"

#include <algorithm>

namespace ks {
namespace {

const std::string prefix = "Autosave-";
// The stamp without the character that follows it.
constexpr size_t stampLength = 28;
constexpr size_t runIdLength = 10;

} // namespace

bool isAutosaveFileName(const std::string& name)
{
    return name.rfind(prefix, 0) == 0;
}

AutosaveNameParts splitAutosaveName(const std::string& name)
{
    AutosaveNameParts parts;
    if (name.size() <= stampLength)
        return parts;
    if (name[stampLength] == '.' && isRunId(name.substr(stampLength + 1, runIdLength))) {
        size_t at = stampLength + 1 + runIdLength;
        // The number of a repeat in the same second.
        if (at < name.size() && name[at] == '.') {
            const size_t digits = at + 1;
            for (at = digits; at < name.size() && name[at] >= '0' && name[at] <= '9'; ++at) {
            }
            if (at == digits)
                at = name.size();
        }
        if (at < name.size() && name[at] == '-') {
            parts.run = name.substr(stampLength + 1, runIdLength);
            parts.show = name.substr(at + 1);
            return parts;
        }
    }
    parts.show = name.substr(stampLength + 1);
    return parts;
}

std::string autosaveStampDate(const std::string& name)
{
    return name.size() < stampLength ? std::string() : name.substr(9, 10);
}

std::string autosaveStampTime(const std::string& name)
{
    if (name.size() < stampLength)
        return {};
    std::string time = name.substr(20, 8);
    std::replace(time.begin(), time.end(), '-', ':');
    std::replace(time.begin(), time.end(), '.', ':');
    return time;
}

} // namespace ks
