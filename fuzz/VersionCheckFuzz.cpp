// Feeds arbitrary text as the fetched "version.json" to the update check, as the check's caller
// hands it over (a JSON document with "dev" and "stable" members), under the pause days a
// settings file may hold: it must never crash, a notice is posted only for a version newer than
// the application's, and version texts compare as a strict order.
#include "FuzzSupport.h"

#include "gui/UpdateChecker.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Constants.h"
#include "core/SettingsValues.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

using namespace ks;
using ks::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const UpdateChecker::Version app(appVersion);
    const UpdateChecker::Version any(text);
    check(!(any.isNewerThan(app) && app.isNewerThan(any)), "no version is newer and older than another");
    check(!any.isNewerThan(any), "no version is newer than itself");

    fw::JsonTree document;
    try {
        document = fw::JsonTree::parse(text);
    } catch (const fw::JsonTree::ExcParse&) {
        return 0;
    }
    // Accepted in any letter case, as the fetch accepts them.
    if (!document.hasChild("dev", true) || !document.hasChild("stable", true))
        return 0;
    for (int stamp : {0, INT_MIN, INT_MAX, -1}) {
        for (bool dev : {false, true}) {
            pendingActions().clear();
            checkVersionTimestamp = stamp;
            checkDevVersion = dev;
            UpdateChecker checker;
            checker.document = document;
            checker.resultReady = true;
            checker.handleResult();
            check(!checker.resultReady, "the document is taken once");
            const bool posted = std::count(pendingActions().begin(), pendingActions().end(), action::OpenUpdateAvailable) == 1;
            check(posted == !checker.newVersion.empty(), "a notice comes with its version");
            if (posted)
                check(UpdateChecker::Version(checker.newVersion).isNewerThan(app), "a notice only for a newer version");
        }
    }
    pendingActions().clear();
    return 0;
}
