#include "library/ImageImporter.h"

#include "files/PathUtils.h"
#include "utils/Image.h"

#include "fw/Image.h"
#include "fw/Log.h"
#include "fw/RegularFile.h"
#include "fw/SafeFile.h"

#include <utility>

namespace ks {

namespace fs = std::filesystem;

ImageImporter::ImageImporter(std::shared_ptr<IImageSource> source_, int maxHeight_)
    : source(std::move(source_)), maxHeight(maxHeight_)
{
}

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
        batch = ++lastBatch;
        for (const auto& file : files)
            jobs.push_back({batch, file, folder});
    }
    if (!worker.joinable())
        worker = std::thread([this] { run(); });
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
        Job job;
        std::function<void(const fs::path&)> hook;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (stopping)
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
            hook = beforeEach;
        }
        if (hook)
            hook(job.file);
        Result result = importPicture(job.file, job.folder, maxHeight);
        result.batch = job.batch;
        if (!result.target.empty()) {
            result.record = source->getThumbnail(result.target);
            if (!result.record)
                result.reason = "not a readable picture";
        }
        std::lock_guard lock(mutex);
        results.push_back(std::move(result));
    }
}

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
    std::error_code ec;
    if (fs::exists(target, ec))
        target = utils::uniqueFileName(target);
    if (!reduce) {
        // The bytes read are the copy: the file is not opened a second time.
        if (!fw::writeFileSafely(target, bytes))
            return fail("the library folder cannot be written", "writing " + target.string() + " failed");
    } else {
        try {
            fw::writeImage(target, utils::resizeSurfaceToHeight(image, maxHeight));
        } catch (const fw::ImageIoException& e) {
            return fail("the library folder cannot be written", e.what());
        }
    }
    result.target = target;
    return result;
}

} // namespace ks
