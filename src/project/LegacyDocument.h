#pragma once
// The older project file ("zpp") read into a plain record, keys in any letter case, with no show
// model or pictures: the file comes from outside. `LegacyProjectTree` applies it. Reading stops at
// the first missing or broken required key; what was read before it stays in the record and
// `error` holds the failure, so the show keeps what a reader of the whole file would have kept.
#include "fw/JsonTree.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace ks {

struct LegacyElement {
    int sourceId = 0;
    double startTime = 0.0;
    double endTime = 0.0;
    double scale = 0.0;
    double spacing = 0.0;
    bool locked = false;
};

struct LegacyDocument {
    std::optional<bool> soundLoaded;
    // The music's name inside "music"; `musicError` when its key was missing or broken.
    std::string music;
    std::exception_ptr musicError;
    std::optional<std::vector<std::string>> buff;
    std::optional<int> devType;
    // Present once "compo" and its arrays were found.
    bool hasCompo = false;
    std::vector<LegacyElement> elements;
    std::exception_ptr error;

    std::optional<double> timeActive;
    std::optional<double> timeActiveStart;
    std::exception_ptr rangeError;
};

// Never throws: a text that does not parse leaves every field empty with `error` set.
LegacyDocument readLegacyDocument(const std::string& text);

} // namespace ks
