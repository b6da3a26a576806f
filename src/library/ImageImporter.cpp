/*
 * Imports queued pictures into library folders and collects one result for each. add numbers the
 * request and queues its files, the worker's run loop hands the queue to importQueued, and
 * importPicture reads, checks, reduces and writes one file. The thumbnail is then made from the
 * written copy, and take hands the finished results over. One mutex guards the queue, the results,
 * the stop flag and the hook, and it is not held while a picture is being imported.
 */
#include "library/ImageImporter.h"

#include "files/PathUtils.h"
#include "utils/Image.h"
#include "utils/RunJobs.h"

#include "fw/Image.h"
#include "fw/Log.h"
#include "fw/RegularFile.h"
#include "fw/SafeFile.h"

#include <iterator>
#include <utility>

namespace ks {

namespace fs = std::filesystem;

ImageImporter::ImageImporter(std::shared_ptr<IImageSource> source_, int maxHeight_)
    : source(std::move(source_)), maxHeight(maxHeight_)
{
}

// stopping is set under the mutex so that the worker cannot test it, miss the change and then
// sleep through the notification. Clearing the queue drops what has not been picked up; pictures
// already moved into a batch are stopped by the delivery step in importQueued. If no worker was
// ever made there is nothing to join.
ImageImporter::~ImageImporter()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
        jobs.clear();
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

void ImageImporter::setBeforeEach(std::function<void(const fs::path&)> hook)
{
    std::lock_guard lock(mutex);
    beforeEach = std::move(hook);
}

int ImageImporter::add(const std::vector<fs::path>& files, const fs::path& folder)
{
    int batch = 0;
    {
        std::lock_guard lock(mutex);
        // Numbers start at 1 and grow with every call, also for an empty list, which gets a number
        // but no results.
        batch = ++lastBatch;
        for (const auto& file : files)
            jobs.push_back({batch, file, folder});
    }
    // The worker is made by the first add that needs it. The jobs are queued before that, so both
    // a new worker and the import on this thread find them.
    if (!worker.joinable()) {
        try {
            worker = std::thread([this] { run(); });
        } catch (const std::exception& e) {
            // Without a thread of its own the pictures come in on this one.
            KS_LOG_W("Importing without a worker: " << e.what());
            importQueued();
            return batch;
        }
    }
    wake.notify_all();
    return batch;
}

std::vector<ImageImporter::Result> ImageImporter::take()
{
    std::lock_guard lock(mutex);
    return std::exchange(results, {});
}

void ImageImporter::run()
{
    for (;;) {
        {
            std::unique_lock lock(mutex);
            // The predicate is tested before sleeping, so jobs queued before the thread got here,
            // or put back by importQueued after a failure, are taken up without another
            // notification.
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (stopping)
                return;
        }
        importQueued();
    }
}

void ImageImporter::importQueued()
{
    std::vector<Job> batch;
    std::function<void(const fs::path&)> hook;
    {
        std::lock_guard lock(mutex);
        // The whole queue is moved out under the lock, so add and take do not wait for the import.
        // The hook is copied along with it: a hook set later counts from the next batch.
        batch.assign(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
        jobs.clear();
        hook = beforeEach;
    }
    std::vector<Result> made(batch.size());
    std::size_t delivered = 0;
    try {
        // One picture after another, in the order asked.
        utils::runJobs(
            batch.size(), 1,
            [&](const utils::Job& job) {
                const Job& asked = batch[job.index];
                if (hook)
                    hook(asked.file);
                Result result = importPicture(asked.file, asked.folder, maxHeight);
                result.batch = asked.batch;
                if (!result.target.empty()) {
                    result.record = source->getThumbnail(result.target);
                    if (!result.record)
                        result.reason = "not a readable picture";
                }
                made[job.index] = std::move(result);
            },
            [&](std::size_t i) {
                std::lock_guard lock(mutex);
                results.push_back(std::move(made[i]));
                ++delivered;
                // Returning false ends the batch once the destructor has set stopping, so the
                // pictures after this one are not waited for.
                return !stopping;
            });
    } catch (const std::exception& e) {
        // The picture in hand failed (memory for a large one, the thumbnail): the user is told,
        // and the pictures after it still come.
        const Job& failed = batch[delivered];
        KS_LOG_E("Failed to import image:" << " \n|       | " << failed.file.string() << ", what: " << e.what());
        Result result;
        result.batch = failed.batch;
        result.source = failed.file;
        result.folder = failed.folder;
        result.reason = e.what();
        std::lock_guard lock(mutex);
        results.push_back(std::move(result));
        // The rest goes back to the front, ahead of jobs added meanwhile, to keep the order asked.
        // With five pictures and two delivered, index 2 failed and indexes 3 and 4 return to the
        // queue.
        if (!stopping)
            jobs.insert(jobs.begin(), std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(delivered) + 1),
                        std::make_move_iterator(batch.end()));
    }
}

// Expected failures come back as a reason with an empty target. Other exceptions, such as a lack
// of memory, pass through to the caller.
ImageImporter::Result ImageImporter::importPicture(const fs::path& file, const fs::path& folder, int maxHeight)
{
    Result result;
    result.source = file;
    result.folder = folder;
    const auto fail = [&](const std::string& reason, const std::string& detail) {
        // The path lines up under the logger's level column.
        KS_LOG_E("Failed to import image:" << " \n|       | " << file.string() << ", what: " << detail);
        result.reason = reason;
        return result;
    };
    std::string bytes;
    std::string error;
    switch (fw::readRegularFile(file, bytes, error, fw::maxImageFileBytes)) {
    case fw::ReadOutcome::Read: break;
    case fw::ReadOutcome::Missing: return fail("not found", error);
    case fw::ReadOutcome::NotRegular: return fail("not a regular file", error);
    case fw::ReadOutcome::TooLarge: return fail("too large", error);
    case fw::ReadOutcome::Failed: return fail(error, error);
    }
    Surface image;
    try {
        // Decoding is needed even for a plain copy: it proves that the bytes are a picture and
        // gives the height that decides about reducing.
        image = fw::loadImage(bytes.data(), bytes.size());
    } catch (const fw::ImageTooLargeException& e) {
        return fail("too large", e.what());
    } catch (const fw::ImageIoException& e) {
        return fail("not a readable picture", e.what());
    }
    if (image.hasAlpha())
        fw::premultiply(image);
    fs::path target = folder / file.filename();
    // A reduced copy is encoded anew, and only PNG and JPEG are written: others become PNG.
    const bool reduce = image.getHeight() > maxHeight;
    if (reduce && !utils::hasAnyExtension(target, {"png", "jpg", "jpeg"}))
        target.replace_extension(".png");
    // The bytes read are the copy: the file is not opened a second time.
    std::string encoded;
    if (reduce) {
        try {
            encoded = fw::encodeImage(utils::resizeSurfaceToHeight(image, maxHeight), target.extension().string());
        } catch (const fw::ImageIoException& e) {
            return fail("the library folder cannot be written", e.what());
        }
    }
    const std::string& data = reduce ? encoded : bytes;
    // The name is taken only if nothing has it, also a file another copy of the application or
    // another page writes meanwhile: then the next free name is tried.
    const fs::path asked = target;
    for (int attempt = 0;; ++attempt) {
        std::error_code ec;
        if (fw::createFileSafely(target, data, &ec))
            break;
        // Only a taken name is worth another try; other errors end the import at once. Attempts
        // run from 0 to 100, so at most 101 names are tried.
        if (ec != std::errc::file_exists || attempt == 100)
            return fail("the library folder cannot be written",
                        "writing " + target.string() + " failed" + (ec ? ": " + ec.message() : std::string()));
        // Each new name is derived from the name first asked for, not from the last one tried.
        target = utils::uniqueFileName(asked);
    }
    result.target = target;
    return result;
}

} // namespace ks
