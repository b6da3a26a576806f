/*
 * Compares the running application's version with the ones in the version document and posts the
 * action that opens the update dialog when a newer one is offered. handleResult picks the stable
 * or dev entry, and Version turns their texts into number lists that can be ordered. The dialog
 * texts are filled in before the action is posted.
 */
#include "app/UpdateChecker.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Constants.h"
#include "core/SettingsValues.h"
#include "utils/SafeGet.h"
#include "utils/SerialUtils.h"

#include <algorithm>
#include <chrono>

namespace ks {
namespace {

// Digits, and also ":" to "G", stay inside a token.
const std::string& tokenSeparators()
{
    static const std::string separators = [] {
        std::string s;
        for (int c = 0; c < 128; ++c)
            if (c <= 47 || c >= 72)
                s += static_cast<char>(c);
        return s;
    }();
    return separators;
}

// Whole days since the epoch, the unit that checkVersionTimestamp is compared in.
int today()
{
    using namespace std::chrono;
    return static_cast<int>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count() / 86400);
}

} // namespace

// devIndex marks the last number before "dev", the one that component() lowers.
UpdateChecker::Version::Version(const std::string& text_) : text(text_)
{
    const std::vector<std::string> parts = utils::split(text, "dev");
    isDev = parts.size() > 1;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::vector<std::string> tokens = utils::split(parts[i], tokenSeparators());
        if (i == 0 && isDev)
            devIndex = static_cast<int64_t>(tokens.size()) - 1;
        for (const auto& token : tokens)
            numbers.push_back(utils::safeStoi(token, 0));
    }
}

// A dev build ranks below the release it leads to: numbers 1, 4, 0, 2 with devIndex 2 compare as
// 1, 4, -1, 2, so under 1.4.0. Positions past the end count as 0.
int UpdateChecker::Version::component(size_t k) const
{
    int value = k < numbers.size() ? numbers[k] : 0;
    if (isDev && static_cast<int64_t>(k) == devIndex)
        --value;
    return value;
}

bool UpdateChecker::Version::isNewerThan(const Version& other) const
{
    const size_t n = std::max(numbers.size(), other.numbers.size());
    for (size_t k = 0; k < n; ++k) {
        const int a = component(k);
        const int b = other.component(k);
        if (a != b)
            return a > b;
    }
    // Equal versions are not newer, so 1.4 against 1.4.0 offers nothing.
    return false;
}

void UpdateChecker::handleResult()
{
    // Cleared before the early returns, so a result is consumed even when nothing is offered.
    resultReady.exchange(false);
    // Any int may come from the settings file: the difference is taken in 64 bits.
    if (static_cast<int64_t>(today()) - checkVersionTimestamp <= 7)
        return;

    const Version app(appVersion);
    fw::JsonTree chosen = document.getChild("stable");
    if (checkDevVersion || app.isDev) {
        const Version dev(utils::safeGet(document.getChild("dev"), "version", "0"));
        const Version stable(utils::safeGet(document.getChild("stable"), "version", "0"));
        if (dev.isNewerThan(stable))
            chosen = document.getChild("dev");
    }
    const Version candidate(utils::safeGet(chosen, "version", "0"));
    if (!candidate.isNewerThan(app))
        return;
    newVersion = candidate.text;
    releaseDate = utils::safeGet(chosen, "releaseDate", "Error string");
    changelog = utils::safeGet(chosen, "changelog", "Error string");
    downloadUrl = utils::safeGet(chosen, "downloadUrl", "Error string");
    postAction(action::OpenUpdateAvailable);
}

} // namespace ks
