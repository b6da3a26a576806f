/*
 * Finds data caches by comparing segments one after another and passes results, bank and progress
 * on to the match. The public methods take the list mutex; the private lookups rely on the caller
 * holding it, because the mutex is not recursive. Forwarding methods hold that mutex only while
 * they fetch the shared pointer, so work inside a cache never blocks the list, and a cache cleared
 * meanwhile lives until the call ends.
 */
#include "formats/DataCacheList.h"

#include <algorithm>

namespace ks {

// The second-generation test comes first, so such a segment gets its own kind of cache even when
// its hardware also reports a type.
DataCacheList::DataCacheRef DataCacheList::makeCache(const DeviceSegment& segment, int listIndex)
{
    if (segment.zpoi2)
        return std::make_shared<Zpoi2Cache>(segment, listIndex);
    if (segment.hardware.hasHwType())
        return std::make_shared<ZpoiCache>(segment, listIndex);
    return std::make_shared<RqCache>(segment, listIndex);
}

// Call with the mutex held. With two caches for equal segments the older one wins and the newer is
// never reached.
DataCacheList::DataCacheRef DataCacheList::find(const DeviceSegment& segment) const
{
    for (const auto& cache : caches)
        if (cache->segment == segment)
            return cache;
    return nullptr;
}

std::shared_ptr<Zpoi2imageCache> DataCacheList::findImageCache(const DeviceSegment& segment) const
{
    for (const auto& cache : imageCaches)
        if (cache->segment == segment)
            return cache;
    return nullptr;
}

bool DataCacheList::hasCache(const DeviceSegment& segment) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return find(segment) != nullptr;
}

DataCacheList::DataCacheRef DataCacheList::createCache(const DeviceSegment& segment, int listIndex)
{
    auto cache = makeCache(segment, listIndex);
    // The new cache is built before locking, so only the list changes run under the mutex.
    std::lock_guard<std::mutex> lock(mutex);
    if (segment.zpoi2 && !findImageCache(segment))
        imageCaches.push_back(std::make_shared<Zpoi2imageCache>(segment));
    caches.push_back(cache);
    return cache;
}

DataCacheList::DataCacheRef DataCacheList::getCache(const DeviceSegment& segment) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return find(segment);
}

std::shared_ptr<Zpoi2Cache> DataCacheList::getZpoi2Cache(const DeviceSegment& segment) const
{
    // Null both when the segment has no cache and when its cache is of another kind.
    return std::dynamic_pointer_cast<Zpoi2Cache>(getCache(segment));
}

std::shared_ptr<Zpoi2imageCache> DataCacheList::getImageCache(const DeviceSegment& segment) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return findImageCache(segment);
}

std::shared_ptr<Zpoi2imageCache> DataCacheList::ensureImageCache(const DeviceSegment& segment)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto cache = findImageCache(segment);
    if (!cache) {
        cache = std::make_shared<Zpoi2imageCache>(segment);
        imageCaches.push_back(cache);
    }
    return cache;
}

bool DataCacheList::isDone(const DeviceSegment& segment) const
{
    auto cache = getCache(segment);
    return cache && cache->done;
}

bool DataCacheList::isEmpty(const DeviceSegment& segment) const
{
    auto cache = getCache(segment);
    // A segment without a cache counts as empty, just as isDone reports it as not done.
    return !cache || cache->isEmpty();
}

void DataCacheList::setBank(const DeviceSegment& segment, int bank)
{
    // A segment without a cache is ignored silently, here and in the setters below.
    if (auto cache = getCache(segment))
        cache->bank = bank;
}

void DataCacheList::setProgress(const DeviceSegment& segment, int progress)
{
    if (auto cache = getCache(segment))
        cache->progress = progress;
}

void DataCacheList::setZpoiData(const DeviceSegment& segment, const std::string& text, int lineCount)
{
    if (auto cache = getCache(segment))
        cache->setZpoiData(text, lineCount);
}

void DataCacheList::setQsfData(const DeviceSegment& segment, const QsfCommandList& list)
{
    if (auto cache = getCache(segment))
        cache->setQsfData(list);
}

int DataCacheList::getProgress(int listIndex) const
{
    std::lock_guard<std::mutex> lock(mutex);
    int result = -1;
    for (const auto& cache : caches)
        if (cache->listIndex == listIndex)
            result = std::max(result, cache->progress.load());
    return result;
}

int DataCacheList::getGeneratingBank() const
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& cache : caches)
        if (cache->progress >= 0)
            return cache->bank;
    return 0;
}

void DataCacheList::clear()
{
    // Declared outside the locked block so that the references drop, and any destructors run,
    // after the mutex is released.
    std::vector<DataCacheRef> released;
    {
        std::lock_guard<std::mutex> lock(mutex);
        released.swap(caches);
    }
}

size_t DataCacheList::size() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return caches.size();
}

} // namespace ks
