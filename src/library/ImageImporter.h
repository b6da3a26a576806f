#pragma once
// Copies pictures into a library folder on a worker thread of its own, one after another in the
// order asked, so that a drop of many pictures never holds up the frames. Each picture is read
// once (only a regular file, at most a picture's worth of bytes), decoded, copied byte for byte
// or reduced to `maxHeight` pixels high, and its thumbnail record made through the source.
//
// Threads: add, take and the destructor on the main thread; the worker reads the request queue
// and appends to the results under one mutex, and touches nothing else but the files and the
// source's getThumbnail. The destructor lets the worker finish the picture in hand and joins it.
// A picture whose import throws (memory for a large one, the thumbnail) ends as a failed result
// with the reason, and the pictures after it still come. When no worker can be made, add
// imports on the calling thread.
#include "library/ImageSource.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ks {

class ImageImporter {
public:
    struct Result {
        // The request it belongs to, as add returned it.
        int batch = 0;
        std::filesystem::path source;
        // The folder it was asked into, and the file made there (empty on failure).
        std::filesystem::path folder;
        std::filesystem::path target;
        // Null on failure.
        ThumbImageDataRef record;
        // Why it failed, in a few words for the status line ("too large").
        std::string reason;
    };

    ImageImporter(std::shared_ptr<IImageSource> source, int maxHeight);
    ~ImageImporter();
    ImageImporter(const ImageImporter&) = delete;
    ImageImporter& operator=(const ImageImporter&) = delete;

    // Queues the files for `folder`; returns the request's number.
    int add(const std::vector<std::filesystem::path>& files, const std::filesystem::path& folder);
    // The results finished since the last call, in order.
    std::vector<Result> take();

    // One picture into `folder`, on the calling thread: the target made, or the reason why not.
    static Result importPicture(const std::filesystem::path& file, const std::filesystem::path& folder, int maxHeight);

    // Tests: called on the worker before each picture, so that a test can hold it there.
    void setBeforeEach(std::function<void(const std::filesystem::path&)> hook);

private:
    struct Job {
        int batch = 0;
        std::filesystem::path file;
        std::filesystem::path folder;
    };

    void run();
    // Imports the queued pictures on this thread.
    void importQueued();

    std::shared_ptr<IImageSource> source;
    const int maxHeight;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::vector<Result> results;
    bool stopping = false;
    int lastBatch = 0;
    std::function<void(const std::filesystem::path&)> beforeEach;
    std::thread worker;
};

} // namespace ks
