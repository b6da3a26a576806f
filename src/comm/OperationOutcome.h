#pragma once
// What the interface learns of a device's operations (uploads, erases, formats): the progress of
// the one running, the step it is at, and the message the last one left. `finish` is the only way
// an operation says it ended, well or not, so every end resets progress, step and busy marks the
// same way and leaves its message in one place.
//
// Threads: the worker that runs the operation calls begin, the setters and finish; an entry on
// the main thread that refuses to start one calls finish too. The interface reads on the main
// thread. Progress values are atomic; the texts have their own mutex.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace ks {

class OperationOutcome {
public:
    // `onFinish` runs after every finish (a device marks itself changed). `owner`: the device, the
    // key its upload outcomes go to the upload's tally by (comm/UploadTally.h).
    explicit OperationOutcome(std::function<void()> onFinish = {}, const void* owner = nullptr);

    // Percent of the running operation; -1 while none runs.
    std::atomic<int> progress{-1};
    // Percent of the running operation's erase step; -1 outside one.
    std::atomic<int> eraseProgress{-1};
    // An upload runs.
    std::atomic<bool> uploading{false};

    // The calling worker takes up an operation: from now on its end, and a failure above all,
    // is also told on the status line.
    void begin(bool upload);
    // The operation ended. Ok: `message`, if any, goes to the status line; the message of the
    // device page stays as the entry left it (emptied, or a refusal made meanwhile). Failed:
    // `message` is left for the device page and, when a worker had begun the operation, goes to
    // the status line too. An upload's goes through the upload's tally (comm/UploadTally.h),
    // told before the marks are reset: whoever sees the device free sees its end told. Progress,
    // erase progress, the upload mark and the step text are reset. Called by another thread while
    // a worker's operation runs (a start refused because the port is busy), only the message is
    // left: the running one goes on.
    void finish(bool ok, const std::string& message);

    // The step text: active while the step runs ("Erasing file 2 of 5"), inactive for a last word
    // ("Erasing done") that stays until the operation finishes.
    void setStatus(bool active, const std::string& text);
    std::pair<bool, std::string> getStatus() const;

    // The message of the last operation; taking it marks it read, and a read one goes with the
    // next clearReadMessage (a deselect).
    std::string getMessage() const;
    std::string takeMessage();
    void clearReadMessage();
    // An operation is asked for: the last one's message goes.
    void clearMessage();

private:
    std::function<void()> onFinish;
    const void* owner = nullptr;
    mutable std::mutex mutex;
    std::string message;
    bool messageRead = false;
    bool statusActive = false;
    std::string statusText;
    // The worker running the operation begun; no id while none runs.
    std::thread::id runner;
};

} // namespace ks
