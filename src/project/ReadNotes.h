#pragma once
// What an open or import had to do to the show it read: pictures it could not find or decode, or
// that did not fit the memory for pictures (drawn as the placeholder, their names kept), and the
// changes the reader made to load the document (elements cut where they overlapped, elements left
// out, times moved, groups left out). A show the reader changed must not be saved over its file unasked. Written by the open
// or import thread, read by the main thread once the LoadControl state says the thread ended.
#include <string>
#include <vector>

namespace ks {

struct ReadNotes {
    std::vector<std::string> missingPictures;
    // Pictures whose files are whole but did not fit the image store's memory budget.
    std::vector<std::string> picturesOverBudget;
    int elementsCut = 0;
    int elementsLeftOut = 0;
    int timesMoved = 0;
    int groupsLeftOut = 0;

    bool showChanged() const { return elementsCut + elementsLeftOut + timesMoved + groupsLeftOut > 0; }
    // "Pictures missing or unreadable: a.png, b.png"; empty when none is missing.
    std::string missingText() const;
    // "Not enough memory for all pictures, shown as placeholders: a.png, b.png"; empty when all
    // fitted.
    std::string overBudgetText() const;
    // "Read with changes: 2 overlapping elements cut, 1 element left out"; empty when
    // nothing was changed.
    std::string changeText() const;
};

} // namespace ks
