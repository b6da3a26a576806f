#pragma once
// The application update check. start() fetches the version document on a worker: a local
// "version.json" in the data folder wins, else the update server's. The main thread polls the
// result in update() without waiting, accepts a document with "dev" and "stable" members and
// evaluates it once: a newer release (or, when asked for, a newer early test release) is
// announced with action 73, and its texts are kept for the update dialog. Failures only log.
//
// Threads: everything but the worker runs on the main thread. The worker owns a copy of the
// options and hands its document over through `versionFuture`; stop() (or the destructor) ends
// the transfer and joins it.
#include "utils/WorkerSet.h"

#include "fw/JsonTree.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <stop_token>
#include <string>
#include <vector>

namespace ks {

// The version document on the update server.
inline const std::string updateUrl = "https://updates.kestrelon.app/ksupdate/version.json";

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

    struct Options {
        std::string url = updateUrl;
        // The folder whose "version.json" wins over the server; empty: the data folder at start().
        std::filesystem::path dataDir;
        std::chrono::milliseconds timeout{30000};
        // Today's day number (whole days since 1970-01-01 UTC); empty: the system clock.
        std::function<int()> today;
    };

    UpdateChecker();
    explicit UpdateChecker(Options options);
    // Stops and joins the worker.
    ~UpdateChecker();
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    // Starts the fetch on a worker and returns at once.
    void start();
    // Every frame: takes an arrived document, accepts or rejects it, and evaluates an accepted
    // one once.
    void update();
    // Ends a running transfer and joins the worker; nothing starts afterwards.
    void stop();

    // The worker's body: the parsed document, or an empty tree on any failure (logged).
    static fw::JsonTree loadDataFromWeb(const Options& options, const std::stop_token& stop);

    // Evaluates `document` once: honours the 7-day pause after "Not now", picks the stable or
    // early test release, stores the texts for the update dialog and posts 73 when it is newer.
    void handleResult();

    // Today's day number, from the injected clock when there is one.
    int today() const;

    std::future<fw::JsonTree> versionFuture;
    std::atomic<bool> resultReady{false};
    fw::JsonTree document;
    std::string newVersion;
    std::string changelog;
    std::string downloadUrl;
    std::string releaseDate;

private:
    Options options;
    utils::WorkerSet workers;
};

} // namespace ks
