/*
 * Recognises, shortens and takes apart the file names of autosaves, working on the text alone. All
 * positions follow from the fixed stamp: its 28 characters come first, and the one at index 28
 * tells the newer form with a run from the older one. fitAutosaveShowName and isShortenedShowName
 * belong together: the second looks for the "~" that the first sets.
 */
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
    // "Autosave-YYYY.MM.DD-HH.MM-SS" and what follows the stamp.
    static const std::string form = "Autosave-0000.00.00-00.00-00";
    // The name must be longer than the stamp, so index 28 can be read.
    if (name.size() <= stampLength || name.rfind(prefix, 0) != 0 || (name[stampLength] != '-' && name[stampLength] != '.'))
        return false;
    for (size_t i = prefix.size(); i < stampLength; ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        // A "0" in the form stands for any digit, other characters for themselves. Ranges are not
        // checked: month 99 passes.
        if (form[i] == '0' ? !digit : name[i] != form[i])
            return false;
    }
    return true;
}

std::string fitAutosaveShowName(const std::string& show, size_t room)
{
    if (show.size() <= room)
        return show;
    const std::string mark = "~";
    // The extension stays, unless it is no short one.
    const size_t dot = show.rfind('.');
    std::string extension = dot != std::string::npos && dot > 0 && show.size() - dot <= 8 ? show.substr(dot) : "";
    // An extension that leaves no room for a stem is given up and cut like the rest.
    if (extension.size() + mark.size() >= room)
        extension.clear();
    const std::string stem = show.substr(0, show.size() - extension.size());
    if (mark.size() >= room)
        return {};
    // With room 14, "a very long name.ksp" keeps 14 - 1 - 4 = 9 bytes of its stem and becomes "a
    // very lo~.ksp".
    size_t cut = std::min(stem.size(), room - mark.size() - extension.size());
    // Not inside a character: back over its continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
        --cut;
    return stem.substr(0, cut) + mark + extension;
}

bool isShortenedShowName(const std::string& show, const std::string& full)
{
    const size_t mark = show.rfind('~');
    if (mark == std::string::npos || show.size() >= full.size())
        return false;
    const std::string extension = show.substr(mark + 1);
    const std::string stem = show.substr(0, mark);
    // The text before the last "~" must begin the full name and the text after it must end it.
    // Several full names can match one shortened form.
    return full.compare(0, stem.size(), stem) == 0 &&
           (extension.empty() || (full.size() >= extension.size() &&
                                  full.compare(full.size() - extension.size(), extension.size(), extension) == 0));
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
            // A dot without digits is no repeat number; moving to the end makes the name read as
            // an older one.
            if (at == digits)
                at = name.size();
        }
        if (at < name.size() && name[at] == '-') {
            parts.run = name.substr(stampLength + 1, runIdLength);
            parts.show = name.substr(at + 1);
            return parts;
        }
    }
    // Without a valid run part, all from index 29 is the show and the run stays empty.
    parts.show = name.substr(stampLength + 1);
    return parts;
}

std::string autosaveStampDate(const std::string& name)
{
    // "Autosave-" takes 9 characters, the date 10 and a "-" one more, so the time begins at 20.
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
