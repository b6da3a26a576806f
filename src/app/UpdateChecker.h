#pragma once
// The application update check: the fetched "version.json" is evaluated once, and a newer
// release (or, when asked for, a newer early test release) is announced with action 73.
#include "fw/JsonTree.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace ks {

class UpdateChecker {
public:
    // A version text such as 4.5, 4.5.1 or 4.6dev1. An early test version counts one lower in
    // its last release component than the release it leads to: 4.6dev1 compares as 4, 5, 1.
    struct Version {
        explicit Version(const std::string& text);
        // Components compared as numbers, missing ones as 0.
        bool isNewerThan(const Version& other) const;

        std::string text;
        std::vector<int> numbers;
        int64_t devIndex = 0;
        bool isDev = false;

    private:
        int component(size_t k) const;
    };

    // Evaluates `document` once: honours the 7-day pause after "Not now", picks the stable or
    // early test release, stores the texts for the update dialog and posts 73 when it is newer.
    void handleResult();

    std::atomic<bool> resultReady{false};
    fw::JsonTree document;
    std::string newVersion;
    std::string changelog;
    std::string downloadUrl;
    std::string releaseDate;
};

} // namespace ks
