/*
 * Looks for a newer release without holding up the frame loop. `start` gives a worker its own copy
 * of the options, and the worker hands back a parsed document through a promise. `update` polls
 * the future each frame, checks that the document has both branches and passes it to
 * `handleResult`, which compares versions and posts an action if there is something newer. `stop`,
 * also run by the destructor, ends the worker.
 */
#include "gui/UpdateChecker.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Constants.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "utils/SafeGet.h"
#include "utils/SerialUtils.h"

#include "fw/Log.h"
#include "fw/Net.h"
#include "fw/RegularFile.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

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

int systemToday()
{
    using namespace std::chrono;
    // Whole days since the start of 1970 in UTC; the rest of the day is cut off.
    return static_cast<int>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count() / 86400);
}

// The version document of a release is a few kilobytes; anything far larger is not one.
constexpr size_t maxDocumentBytes = 4 * 1024 * 1024;

} // namespace

UpdateChecker::UpdateChecker() : UpdateChecker(Options()) {}

UpdateChecker::UpdateChecker(Options options_) : options(std::move(options_)) {}

UpdateChecker::~UpdateChecker()
{
    stop();
}

int UpdateChecker::today() const
{
    return options.today ? options.today() : systemToday();
}

void UpdateChecker::start()
{
    Options copy = options;
    // Filled in here, on the caller's thread, so the worker does not read the global.
    if (copy.dataDir.empty())
        copy.dataDir = appDataDir;
    // If the worker's function goes away without setting a value, the future reports a broken
    // promise, which `update` catches.
    auto promise = std::make_shared<std::promise<fw::JsonTree>>();
    versionFuture = promise->get_future();
    workers.start([copy = std::move(copy), promise](std::stop_token stop) {
        promise->set_value(loadDataFromWeb(copy, stop));
    });
}

void UpdateChecker::stop()
{
    workers.close();
}

fw::JsonTree UpdateChecker::loadDataFromWeb(const Options& options, const std::stop_token& stop)
{
    KS_LOG_I("Update check - looking for updates on " << options.url);
    std::string text;
    try {
        const std::filesystem::path local = options.dataDir / "version.json";
        std::string error;
        // Only a regular file is read: a FIFO there would hold this worker, and the exit joining it.
        const fw::ReadOutcome outcome = options.dataDir.empty() ? fw::ReadOutcome::Missing
                                                                : fw::readRegularFile(local, text, error);
        // A local version.json takes the place of the download. One that exists but cannot be read
        // is an error and does not fall back to the web.
        if (outcome != fw::ReadOutcome::Missing) {
            if (outcome != fw::ReadOutcome::Read)
                throw std::runtime_error("cannot read " + local.string() + ": " + error);
        } else {
            fw::net::GetOptions get;
            get.timeout = options.timeout;
            get.maxBytes = maxDocumentBytes;
            // Lets a stop end the transfer early instead of waiting for the timeout.
            get.stopRequested = [&stop] { return stop.stop_requested(); };
            fw::net::GetResult result = fw::net::get(fw::net::escapeUrl(options.url), get);
            if (!result.ok) {
                // A requested stop is no failure, so it is not logged as one.
                if (stop.stop_requested())
                    return {};
                KS_LOG_E("Update check - load url failed" << " \n|       | " << result.error);
                return {};
            }
            text = std::move(result.body);
        }
    } catch (const std::exception& e) {
        KS_LOG_E("Update check - load url failed" << " \n|       | " << e.what());
        return {};
    }
    try {
        return fw::JsonTree::parse(text);
    } catch (const std::exception& e) {
        KS_LOG_E("Update check - load version.json failed" << " \n|       | " << e.what());
        return {};
    }
}

void UpdateChecker::update()
{
    using namespace std::chrono_literals;
    // `get` leaves the future invalid, so a document is taken once; the zero wait only asks and
    // does not block.
    if (versionFuture.valid() && versionFuture.wait_for(0s) == std::future_status::ready) {
        try {
            document = versionFuture.get();
        } catch (const std::exception&) {
            // The worker ended without a document (stopped, or it failed unexpectedly).
            document = fw::JsonTree();
        }
        if (!document.hasChildren())
            KS_LOG_E("Update check - version.json is empty");
        else if (document.hasChild("dev", true) && document.hasChild("stable", true))
            resultReady.exchange(true);
        else
            KS_LOG_E("Update check - version.json is corrupted");
    }
    if (resultReady)
        handleResult();
}

UpdateChecker::Version::Version(const std::string& text_) : text(text_)
{
    const std::vector<std::string> parts = utils::split(text, "dev");
    isDev = parts.size() > 1;
    // If the parts are "1.2" and "3", the first gives two tokens, so `devIndex` is 1, the last
    // number before "dev", and `numbers` becomes 1, 2, 3.
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::vector<std::string> tokens = utils::split(parts[i], tokenSeparators());
        if (i == 0 && isDev)
            devIndex = static_cast<int64_t>(tokens.size()) - 1;
        for (const auto& token : tokens)
            numbers.push_back(utils::safeStoi(token, 0));
    }
}

int UpdateChecker::Version::component(size_t k) const
{
    // Numbers that are not there count as 0, so 1.2 equals 1.2.0. For a dev version the number at
    // `devIndex` is lowered by one: 1, 2, 3 is compared as 1, 1, 3, which is older than 1.2 and
    // newer than 1.1.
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
    return false;
}

void UpdateChecker::handleResult()
{
    // Cleared first, so that the early returns below do not bring the same result back next frame.
    // The stamp is a day number: with 20000 stored, day 20007 still returns and day 20008 goes on.
    resultReady.exchange(false);
    // Any int may come from the settings file: the difference is taken in 64 bits.
    if (static_cast<int64_t>(today()) - checkVersionTimestamp <= 7)
        return;

    const Version app(appVersion);
    // Accepted in any letter case, so looked up the same way.
    if (!document.hasChild("stable", true) || !document.hasChild("dev", true))
        return;
    fw::JsonTree chosen = document.getChild("stable", true);
    // The dev branch is considered on request or when the running version is itself a dev one. It
    // must be strictly newer; on a tie stable stays.
    if (checkDevVersion || app.isDev) {
        const Version dev(utils::safeGet(document.getChild("dev", true), "version", "0"));
        const Version stable(utils::safeGet(chosen, "version", "0"));
        if (dev.isNewerThan(stable))
            chosen = document.getChild("dev", true);
    }
    const Version candidate(utils::safeGet(chosen, "version", "0"));
    if (!candidate.isNewerThan(app))
        return;
    // Filled before the action is posted, so its receiver finds them complete. A missing text
    // becomes "Error string" and does not hold back the notice.
    newVersion = candidate.text;
    releaseDate = utils::safeGet(chosen, "releaseDate", "Error string");
    changelog = utils::safeGet(chosen, "changelog", "Error string");
    downloadUrl = utils::safeGet(chosen, "downloadUrl", "Error string");
    postAction(action::OpenUpdateAvailable);
}

} // namespace ks
