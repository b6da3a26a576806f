#pragma once
// What a show generator made for one LED segment, held by the track group until an upload takes
// it: Zpoi text and compiled binary (first-generation pixel props), pictures and a show
// description (second-generation pixel props) or QSF records (radio props).
//
// A generator fills a cache on its worker thread while the main thread polls `done`, `progress`
// and `bank`; those are atomic, and every other field is read and written under the cache's own
// mutex. A reader takes the data once `done` is set.
#include "formats/QsfCommand.h"
#include "formats/ZpoiCompiler.h"
#include "fw/JsonTree.h"
#include "images/ImageKey.h"
#include "props/DeviceSegment.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ks {

class DataCache {
public:
    DataCache(const DeviceSegment& segment, int listIndex);
    virtual ~DataCache();
    DataCache(const DataCache&) = delete;
    DataCache& operator=(const DataCache&) = delete;

    virtual void setZpoiData(const std::string& text, int lineCount) {}
    // The cache compiles the show text it is given (pixel hardware): a generator may then hand
    // it the compiled show instead, through setCompiledZpoiData.
    virtual bool compilesZpoi() const { return false; }
    // Stores a show compiled while its text was written, with that compile's outcome; `text` may
    // be empty when nobody needs it. Otherwise as setZpoiData.
    virtual void setCompiledZpoiData(std::string binary, std::string text, int lineCount,
                                     const ZpoiCompileOutcome& outcome) {}
    virtual void setQsfData(const QsfCommandList& list) {}
    virtual std::string getZpoiData() const { return {}; }
    virtual QsfCommandList getQsfData() const { return {}; }
    virtual int getPageCount() const { return 0; }
    virtual int getBlockPages() const { return 0; }
    virtual size_t getBinarySize() const { return 0; }
    virtual std::string getRqvData() { return {}; }
    virtual bool isEmpty() const { return true; }

    // The segment the data is for (compared field by field to find the cache again).
    const DeviceSegment segment;
    std::atomic<bool> done{false};
    // Percent while generating, -1 otherwise.
    std::atomic<int> progress{-1};
    // Memory bank the data is generated for.
    std::atomic<int> bank{0};
    // Index of the track group in the upload list.
    const int listIndex;
    // The data could not be made (compile error, failed generation): the cache counts as empty
    // and uploads refuse it. `resultCode` is the compiler's.
    std::atomic<bool> failed{false};
    std::atomic<int> resultCode{0};

    // Marks the data as failed, with the reason an upload reports; done, so nobody waits for it.
    void setFailed(const std::string& reason, int code = 0);
    // Why the data failed; empty when it did not.
    std::string getFailure() const;

    // Held by a generation into this cache for its whole run: a second generation waits for the
    // running one instead of writing between its results.
    std::mutex generationMutex;

protected:
    // Forgets an earlier failure (a new result is stored). Called with `mutex` held.
    void clearFailureLocked();

    mutable std::mutex mutex;
    std::string failure;
};

// First-generation pixel props (and script devices that take the show text).
class ZpoiCache : public DataCache {
public:
    using DataCache::DataCache;

    // Stores the text, compiles it for pixel hardware, derives the page counts, marks done. A
    // compile that fails marks the cache failed with the compiler's code.
    void setZpoiData(const std::string& text, int lineCount) override;
    bool compilesZpoi() const override;
    // A failed outcome marks the cache failed with the compiler's code and drops the bytes.
    void setCompiledZpoiData(std::string binary, std::string text, int lineCount,
                             const ZpoiCompileOutcome& outcome) override;
    std::string getZpoiData() const override;
    int getPageCount() const override;
    int getBlockPages() const override;
    size_t getBinarySize() const override;
    // The compiled show under a fresh sequence UID (kept in the cache as well); empty, with no
    // UID made, when there is no compiled show or the compile failed.
    std::string getRqvData() override;
    // No show: a failed one, or neither text nor compiled show.
    bool isEmpty() const override;

private:
    int pageCount = 0;
    int blockPages = 0;
    std::string zpoiText;
    std::string binary;
};

// One picture of a second-generation show, placed in time.
struct Zpoi2Picture {
    ImageKey key;
    int start = 0;      // ms from the start of the play range
    float period = 0;   // ms per column
    int colCount = 0;
    int spacing = 0;
    int rotColCount = 0;
    int startAngle = 0;
    int duration = 0;   // ms
};

// Second-generation pixel props: the show description; its pictures live in a Zpoi2imageCache.
class Zpoi2Cache : public DataCache {
public:
    using DataCache::DataCache;

    bool isEmpty() const override;

    // The show description, members in this order: "ShowLen", "ShowRepeat" (repeating shows
    // only), "Picts". "Period" is a real written as the shortest decimal that reads back to the
    // same single-precision value, always with a fraction or an exponent ("2.0", "0.125";
    // fw::JsonTree::makeReal).
    // `uids` gives each picture's identifier on the device (0 when missing).
    fw::JsonTree getShowJson(const std::map<ImageKey, uint32_t>& uids) const;
    // Empties the description for a new generation; the pictures stay in their own cache.
    void clearElementCache();
    std::set<ImageKey> pictureKeys() const;

    // Generator side.
    void setShow(int lengthMs, bool repeat);
    void addPicture(const Zpoi2Picture& picture);
    void appendLog(const std::string& text);
    void markDone();

    // Reader side (copies).
    int getShowLength() const;
    bool isRepeat() const;
    std::vector<Zpoi2Picture> getPictures() const;
    std::string getLog() const;

private:
    int showLength = 0;
    // The repeat flag as it was when the show was generated.
    bool showRepeat = false;
    std::vector<Zpoi2Picture> pictures;
    std::string log;
};

// Radio props: the QSF records.
class RqCache : public DataCache {
public:
    using DataCache::DataCache;

    // A list that carries a compile error marks the cache failed.
    void setQsfData(const QsfCommandList& list) override;
    QsfCommandList getQsfData() const override;
    bool isEmpty() const override;

private:
    QsfCommandList qsfData;
};

// One stored picture of a second-generation prop.
struct Zpoi2image {
    // Hash of the rendered surface with [width, height].
    ImageKey contentKey;
    // The same hash with [4 x lines of the picture text]: the key the show and the prop use.
    ImageKey pictureKey;
    std::string text;
    std::string name;

    std::string describe() const;
};
using Zpoi2imageRef = std::shared_ptr<Zpoi2image>;

// The pictures of one second-generation segment; they survive from one generation to the next.
class Zpoi2imageCache {
public:
    explicit Zpoi2imageCache(const DeviceSegment& segment);

    // The first picture whose content key equals `key`, or null.
    Zpoi2imageRef findImage(const ImageKey& key) const;
    void addImage(const Zpoi2imageRef& image);
    // Removes every picture whose picture key is not in `keys`, keeping the others' order.
    void pruneUnused(const std::set<ImageKey>& keys);
    void appendLog(const std::string& text);

    std::vector<Zpoi2imageRef> getImages() const;
    // A fresh copy of every picture, taken at once.
    std::vector<Zpoi2imageRef> copyImages() const;
    static std::vector<Zpoi2imageRef> copyImages(const std::vector<Zpoi2imageRef>& list);
    std::string getLog() const;

    const DeviceSegment segment;
    // Held by a second-generation generation for its whole run: two generations of one segment
    // never look up, add and prune pictures at the same time.
    std::mutex generationMutex;

private:
    mutable std::mutex mutex;
    std::string log;
    std::vector<Zpoi2imageRef> images;
};

} // namespace ks
