/*
 * Turns the notes gathered while reading a show into one-line messages for display. The two
 * picture messages join stored names, while the change message joins counted phrases built by a
 * shared helper. The methods only read the struct, so they can be called in any order, and an
 * empty string means there is nothing to report.
 */
#include "project/ReadNotes.h"

#include "utils/Text.h"

namespace ks {
namespace {

std::string count(int n, const std::string& one, const std::string& many, const std::string& what)
{
    return std::to_string(n) + " " + (n == 1 ? one : many) + " " + what;
}

} // namespace

std::string ReadNotes::missingText() const
{
    if (missingPictures.empty())
        return {};
    std::string text = "Pictures missing or unreadable: ";
    // Only the names pass through the replacement, so a non-ASCII character comes out as '?' in
    // the message while the stored name stays unchanged.
    for (size_t i = 0; i < missingPictures.size(); ++i)
        text += (i ? ", " : "") + utils::replaceNonAscii(missingPictures[i], '?');
    return text;
}

std::string ReadNotes::overBudgetText() const
{
    if (picturesOverBudget.empty())
        return {};
    std::string text = "Not enough memory for all pictures, shown as placeholders: ";
    for (size_t i = 0; i < picturesOverBudget.size(); ++i)
        text += (i ? ", " : "") + utils::replaceNonAscii(picturesOverBudget[i], '?');
    return text;
}

std::string ReadNotes::changeText() const
{
    // Collecting the non-zero counts first keeps separators strictly between phrases, whichever
    // counts are zero.
    std::vector<std::string> parts;
    if (elementsCut > 0)
        parts.push_back(count(elementsCut, "overlapping element", "overlapping elements", "cut"));
    if (elementsLeftOut > 0)
        parts.push_back(count(elementsLeftOut, "element", "elements", "left out"));
    if (timesMoved > 0)
        parts.push_back(count(timesMoved, "element", "elements", "moved"));
    if (groupsLeftOut > 0)
        parts.push_back(count(groupsLeftOut, "track group", "track groups", "left out"));
    if (parts.empty())
        return {};
    std::string text = "Read with changes: ";
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i ? ", " : "") + parts[i];
    return text;
}

} // namespace ks
