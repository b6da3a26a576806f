#pragma once
// The data caches of one track group, one per distinct segment it was generated for, found by
// segment equality. Second-generation picture caches are kept apart and survive `clear`, so a
// regenerated show finds its pictures again.
//
// Caches are appended and released on the main thread; the lists are guarded by the list's
// mutex, so lookups from any thread are safe. Generators are handed their caches directly.
#include "formats/DataCache.h"

#include <memory>
#include <mutex>
#include <vector>

namespace ks {

class DataCacheList {
public:
    using DataCacheRef = std::shared_ptr<DataCache>;

    // A new cache of the kind the segment needs (not added to any list): a Zpoi2Cache for
    // second-generation segments, a ZpoiCache for other segments with a hardware type, else an
    // RqCache.
    static DataCacheRef makeCache(const DeviceSegment& segment, int listIndex);

    bool hasCache(const DeviceSegment& segment) const;
    // Appends a new cache for the segment (and, for second-generation segments, its picture
    // cache when it has none yet); returns it. Callers create a cache only when hasCache is false.
    DataCacheRef createCache(const DeviceSegment& segment, int listIndex);
    DataCacheRef getCache(const DeviceSegment& segment) const;
    std::shared_ptr<Zpoi2Cache> getZpoi2Cache(const DeviceSegment& segment) const;
    std::shared_ptr<Zpoi2imageCache> getImageCache(const DeviceSegment& segment) const;
    // The segment's picture cache, made when it has none.
    std::shared_ptr<Zpoi2imageCache> ensureImageCache(const DeviceSegment& segment);

    bool isDone(const DeviceSegment& segment) const;
    bool isEmpty(const DeviceSegment& segment) const;
    void setBank(const DeviceSegment& segment, int bank);
    void setProgress(const DeviceSegment& segment, int progress);
    void setZpoiData(const DeviceSegment& segment, const std::string& text, int lineCount);
    void setQsfData(const DeviceSegment& segment, const QsfCommandList& list);
    // The largest progress of the caches of that upload-list index; -1 when none.
    int getProgress(int listIndex) const;
    // The bank of the first cache generating now; 0 when none is.
    int getGeneratingBank() const;
    // Releases every data cache; the picture caches stay.
    void clear();

    size_t size() const;

private:
    DataCacheRef find(const DeviceSegment& segment) const;
    std::shared_ptr<Zpoi2imageCache> findImageCache(const DeviceSegment& segment) const;

    mutable std::mutex mutex;
    std::vector<DataCacheRef> caches;
    std::vector<std::shared_ptr<Zpoi2imageCache>> imageCaches;
};

} // namespace ks
