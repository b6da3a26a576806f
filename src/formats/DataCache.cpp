/*
 * Holds the prepared shows of device segments until they are handed out: a compiled binary with
 * its text, a picture show written out as JSON, or a command list, and beside them the pictures
 * such a show uses. The code filling a cache writes its data under the mutex and raises `done`
 * afterwards; readers get copies taken under the same mutex. A failure is kept as text and code,
 * and a failed show counts as empty even if its data is still there. `done` therefore means
 * finished, not successful.
 */
#include "formats/DataCache.h"

#include "formats/ZpoiCompiler.h"
#include "fw/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>

namespace ks {

DataCache::DataCache(const DeviceSegment& segment, int listIndex)
    : segment(segment), listIndex(listIndex)
{
}

DataCache::~DataCache() = default;

void DataCache::setFailed(const std::string& reason, int code)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        failure = reason;
        resultCode = code;
        failed = true;
    }
    // Set after the block above, so the reason and code are already stored when `done` is raised.
    progress = -1;
    done = true;
}

std::string DataCache::getFailure() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return failure;
}

// The caller holds the mutex. Locking here as well would lock a std::mutex twice on one thread,
// which is not allowed.
void DataCache::clearFailureLocked()
{
    failure.clear();
    resultCode = 0;
    failed = false;
}

// --- ZpoiCache ---------------------------------------------------------------------------------

void ZpoiCache::setZpoiData(const std::string& text, int lineCount)
{
    // Other hardware keeps the text with an empty binary. isEmpty then goes by the text, while
    // getRqvData has nothing to hand out.
    if (!compilesZpoi()) {
        setCompiledZpoiData({}, text, lineCount, {});
        return;
    }
    // The compile runs outside the lock: readers of an older state are not held up.
    ZpoiCompiler compiler(text);
    setCompiledZpoiData(std::move(compiler.output), text, lineCount, compiler.outcome());
}

bool ZpoiCache::compilesZpoi() const
{
    return segment.hardware.isZpoi();
}

void ZpoiCache::setCompiledZpoiData(std::string compiled, std::string text, int lineCount,
                                    const ZpoiCompileOutcome& outcome)
{
    if (outcome.failed) {
        KS_LOG_E("Zpoi show not compiled, result code " << outcome.resultCode);
        // Nothing truncated may reach a prop.
        compiled.clear();
    }
    // Lines are counted in pages of 256, rounded up: 1000 lines give 4 pages, 70000 give 274, and
    // none give 0.
    const float pages = static_cast<float>(static_cast<int>(std::ceil(static_cast<float>(lineCount) / 256.0f)));
    {
        std::lock_guard<std::mutex> lock(mutex);
        zpoiText = std::move(text);
        binary = std::move(compiled);
        // Rounded up to whole multiples of 256: 4 pages become 256, and 274 become 512.
        pageCount = static_cast<int>(std::ceil(pages / 256.0f) * 256.0f);
        // Each 126 pages begun count as 128: 4 pages give 128, and 274 need three blocks and give
        // 384.
        blockPages = static_cast<int>(std::ceil(pages / 126.0f) * 128.0f);
        // Goes first, so that a good compile wipes the failure of an earlier one and a bad one
        // does not keep the old code.
        clearFailureLocked();
        if (outcome.failed) {
            failure = "the show could not be compiled (code " + std::to_string(outcome.resultCode) + ")";
            resultCode = outcome.resultCode;
            failed = true;
        }
    }
    done = true;
}

std::string ZpoiCache::getZpoiData() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return zpoiText;
}

int ZpoiCache::getPageCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return pageCount;
}

int ZpoiCache::getBlockPages() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return blockPages;
}

size_t ZpoiCache::getBinarySize() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return binary.size();
}

// Not const: the uid is written into the stored binary itself, and the copy returned carries it.
std::string ZpoiCache::getRqvData()
{
    const std::string uid = makeSequenceUid(ZpoiCompiler::kUidKind);
    std::lock_guard<std::mutex> lock(mutex);
    // A UID alone, or one in front of a broken show, is nothing a prop can play.
    if (failed || binary.empty()) {
        KS_LOG_W("No compiled show to hand out" << (failed ? ": " + failure : std::string()));
        return {};
    }
    // Overwrites the leading bytes instead of inserting, so repeated calls do not pile up uids and
    // the data behind keeps its place. The length stays the same unless the binary is shorter than
    // the uid, in which case it grows to the uid's length.
    binary.replace(0, std::min<size_t>(binary.size(), uid.size()), uid);
    char text[9] = {};
    // The first byte is printed last, as the lowest of a 32-bit number: bytes 78 56 34 12 read
    // 12345678. The casts keep a byte such as f0 from being sign-extended to fffffff0, which would
    // not fit the eight digits.
    std::snprintf(text, sizeof(text), "%02x%02x%02x%02x", static_cast<uint8_t>(binary[3]),
                  static_cast<uint8_t>(binary[2]), static_cast<uint8_t>(binary[1]), static_cast<uint8_t>(binary[0]));
    KS_LOG_I("SEQUENCE UID: " << text);
    return binary;
}

bool ZpoiCache::isEmpty() const
{
    std::lock_guard<std::mutex> lock(mutex);
    // After a failed compile the text is still stored, so `failed` has to be asked first.
    return failed || (zpoiText.empty() && binary.empty());
}

// --- Zpoi2Cache --------------------------------------------------------------------------------

bool Zpoi2Cache::isEmpty() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return failed || pictures.empty();
}

fw::JsonTree Zpoi2Cache::getShowJson(const std::map<ImageKey, uint32_t>& uids) const
{
    std::lock_guard<std::mutex> lock(mutex);
    fw::JsonTree show = fw::JsonTree::makeObject();
    show.addChild(fw::JsonTree("ShowLen", showLength));
    // The key's presence carries the meaning: it is written with the value 0 for a repeating show
    // and left out otherwise.
    if (showRepeat)
        show.addChild(fw::JsonTree("ShowRepeat", 0));
    fw::JsonTree picts = fw::JsonTree::makeArray("Picts");
    for (const Zpoi2Picture& p : pictures) {
        fw::JsonTree pict = fw::JsonTree::makeObject();
        const auto uid = uids.find(p.key);
        // A picture without an entry in `uids` does not stop the export; it is written with UID1
        // 0.
        pict.addChild(fw::JsonTree("UID1", static_cast<unsigned>(uid == uids.end() ? 0u : uid->second)));
        pict.addChild(fw::JsonTree("UID2", static_cast<unsigned>(p.key.hash)));
        pict.addChild(fw::JsonTree("Start", p.start));
        // A picture takes one of two forms: Period and ColCount when it has no rotation columns,
        // else RotColCount, Duration and StartAngle. The keys of the two are not mixed.
        if (p.rotColCount <= 0) {
            pict.addChild(fw::JsonTree::makeReal("Period", p.period));
            pict.addChild(fw::JsonTree("ColCount", p.colCount));
        } else {
            pict.addChild(fw::JsonTree("RotColCount", p.rotColCount));
            pict.addChild(fw::JsonTree("Duration", p.duration));
            pict.addChild(fw::JsonTree("StartAngle", p.startAngle));
        }
        if (p.spacing > 0)
            pict.addChild(fw::JsonTree("Spacing", p.spacing));
        picts.pushBack(pict);
    }
    show.addChild(picts);
    return show;
}

// Readies the cache for another fill: `done` falls until markDone is called again. The repeat flag
// stays until the next setShow, and the log is continued, not emptied.
void Zpoi2Cache::clearElementCache()
{
    std::lock_guard<std::mutex> lock(mutex);
    showLength = 0;
    pictures.clear();
    clearFailureLocked();
    done = false;
    log += "CLEAR ELEMENT CACHE\n";
}

// A picture shown several times gives one key. The set has the form Zpoi2imageCache::pruneUnused
// takes.
std::set<ImageKey> Zpoi2Cache::pictureKeys() const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::set<ImageKey> keys;
    for (const auto& p : pictures)
        keys.insert(p.key);
    return keys;
}

void Zpoi2Cache::setShow(int lengthMs, bool repeat)
{
    std::lock_guard<std::mutex> lock(mutex);
    showLength = lengthMs;
    showRepeat = repeat;
}

void Zpoi2Cache::addPicture(const Zpoi2Picture& picture)
{
    std::lock_guard<std::mutex> lock(mutex);
    pictures.push_back(picture);
}

void Zpoi2Cache::appendLog(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    log += text;
}

// Neither setShow nor addPicture raises `done`, so call this after the last picture, or a reader
// may take a half-filled show for finished.
void Zpoi2Cache::markDone()
{
    done = true;
}

int Zpoi2Cache::getShowLength() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return showLength;
}

bool Zpoi2Cache::isRepeat() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return showRepeat;
}

std::vector<Zpoi2Picture> Zpoi2Cache::getPictures() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return pictures;
}

std::string Zpoi2Cache::getLog() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return log;
}

// --- RqCache -----------------------------------------------------------------------------------

void RqCache::setQsfData(const QsfCommandList& list)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Skips the copy when the cache is given its own list, as after a change made in place;
        // the failure state is still worked out anew from it.
        if (&list != &qsfData)
            qsfData = list;
        clearFailureLocked();
        // A list with an error is stored all the same: getQsfData returns it, error included,
        // while isEmpty reports true. resultCode stays 0, as there is just a text.
        if (!qsfData.error.empty()) {
            failure = qsfData.error;
            failed = true;
        }
    }
    done = true;
}

QsfCommandList RqCache::getQsfData() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return qsfData;
}

bool RqCache::isEmpty() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return failed || qsfData.commands.empty();
}

// --- pictures ----------------------------------------------------------------------------------

std::string Zpoi2image::describe() const
{
    std::ostringstream out;
    // setw holds for the next field only, so it is given twice; longer ids are not cut, they just
    // push the columns out.
    out << pictureKey.toHexString() << " " << std::setw(10) << pictureKey.idsToString() << std::setw(10)
        << contentKey.idsToString() << "  " << name;
    return out.str();
}

Zpoi2imageCache::Zpoi2imageCache(const DeviceSegment& segment)
    : segment(segment)
{
}

// Searches by contentKey, whereas pruneUnused goes by pictureKey; the two keys are not
// interchangeable. The first match wins, and null means the image is not cached.
Zpoi2imageRef Zpoi2imageCache::findImage(const ImageKey& key) const
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& image : images)
        if (image->contentKey == key)
            return image;
    return nullptr;
}

// The image must not be null, as it is described for the log. The cache shares the object with the
// caller and does not look for duplicates.
void Zpoi2imageCache::addImage(const Zpoi2imageRef& image)
{
    std::lock_guard<std::mutex> lock(mutex);
    images.push_back(image);
    log += "ADDED " + image->describe() + " \n";
}

void Zpoi2imageCache::pruneUnused(const std::set<ImageKey>& keys)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Zpoi2imageRef> kept;
    kept.reserve(images.size());
    for (const auto& image : images) {
        if (keys.count(image->pictureKey)) {
            kept.push_back(image);
        } else {
            log += "ERASE " + image->describe() + " \n";
        }
    }
    // The order of the kept images is unchanged. An erased one lives on as long as someone else
    // holds a reference to it.
    images = std::move(kept);
}

void Zpoi2imageCache::appendLog(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    log += text;
}

// Copies the list but not the images: the references lead to the objects the cache holds. Use
// copyImages for objects of one's own.
std::vector<Zpoi2imageRef> Zpoi2imageCache::getImages() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return images;
}

std::vector<Zpoi2imageRef> Zpoi2imageCache::copyImages() const
{
    // getImages releases the mutex before the copying starts, so other threads are not held up
    // while the images are duplicated.
    return copyImages(getImages());
}

std::vector<Zpoi2imageRef> Zpoi2imageCache::copyImages(const std::vector<Zpoi2imageRef>& list)
{
    std::vector<Zpoi2imageRef> copies;
    copies.reserve(list.size());
    for (const auto& image : list)
        copies.push_back(std::make_shared<Zpoi2image>(*image));
    return copies;
}

std::string Zpoi2imageCache::getLog() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return log;
}

} // namespace ks
