/*
 * Decodes one music file into a buffer per requested sample rate on a background thread and hands
 * the finished buffers out. setFile takes the path, requestSampleRates adds entries and starts
 * tLoadBuffers, and getBuffer is polled until the entry is loaded. state_ steers both sides: it
 * tells callers whether a worker may be started and tells the worker when to stop. Path, entries
 * and progress each have their own mutex; where path and entries are held together, the path comes
 * first.
 */
#include "media/StoredBufferList.h"

#include "core/StatusMessages.h"
#include "utils/SafeGet.h"

#include "fw/Exception.h"
#include "fw/Log.h"

#include "AudioReader.h"

#include <algorithm>
#include <chrono>

namespace ks {

std::atomic<bool> StoredBufferList::holdLoadingForTests{false};
std::atomic<int> StoredBufferList::holdAtPercentForTests{-1};

std::optional<int> StoredBufferList::Progress::percent() const
{
    if (rate == 0 || totalMs <= 0)
        return std::nullopt;
    // 1500 of 6000 ms gives 25. Decoding that runs past the stated length, say 6100 of 6000 ms,
    // would give 101 and is held at 99.
    return static_cast<int>(std::clamp<std::int64_t>(decodedMs * 100 / totalMs, 0, 99));
}

StoredBufferList::~StoredBufferList()
{
    clear();
}

void StoredBufferList::setFile(const std::filesystem::path& path)
{
    std::error_code ec;
    // Checked before clear(), so a missing file costs nothing already loaded; with the error code,
    // a failed lookup counts as missing too.
    if (!std::filesystem::exists(path, ec))
        throw fw::Exception("File does not exist");
    // clear() locks pathMutex_ itself, so it has to run before the lock below; the mutex is not
    // recursive.
    clear();
    std::lock_guard lock(pathMutex_);
    path_ = path;
    state_ = Pending;
}

void StoredBufferList::clear()
{
    // Raised before the join, as this is what the worker looks for. The locks are taken only after
    // the join, because the worker needs them to reach its end.
    state_ = Stopping;
    if (worker_.joinable())
        worker_.join();
    std::lock_guard pathLock(pathMutex_);
    std::lock_guard entriesLock(entriesMutex_);
    path_.clear();
    entries_.clear();
    {
        std::lock_guard lock(progressMutex_);
        progress_ = {};
    }
    state_ = Empty;
}

bool StoredBufferList::hasFile() const
{
    // One copy serves all three comparisons, since the worker may change the state between them. A
    // failed list counts as having no file, although its path is still kept.
    const int state = state_;
    return state == Pending || state == Loading || state == Loaded;
}

void StoredBufferList::requestSampleRates(const std::set<std::uint64_t>& rates)
{
    if (!hasFile())
        return;
    {
        // Path before entries, as clear() takes them.
        std::lock_guard pathLock(pathMutex_);
        std::lock_guard entriesLock(entriesMutex_);
        for (const std::uint64_t rate : rates)
            addSampleRate(rate);
    }
    // Read again after the entries were added, because the worker may have ended meanwhile. If
    // every rate was known and loaded, a new worker finds nothing to decode and ends as Loaded.
    const int state = state_;
    if (state == Loading || state == Stopping || state == Failed)
        return;
    startWorker();
}

void StoredBufferList::addSampleRate(std::uint64_t rate)
{
    if (path_.empty())
        return;
    const bool known = std::any_of(entries_.begin(), entries_.end(),
                                   [&](const StoredBuffer& entry) { return entry.sampleRate == rate; });
    if (known)
        return;
    entries_.push_back({0, rate, nullptr});
    // A running worker checks for entries under this lock before it ends, so it takes this one;
    // only without one does the list wait for a new worker.
    if (state_ != Loading)
        state_ = Pending;
}

fw::audio::BufferRef StoredBufferList::getBuffer(std::uint64_t rate)
{
    {
        std::lock_guard lock(entriesMutex_);
        const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                        [&](const StoredBuffer& e) { return e.sampleRate == rate; });
        if (entry == entries_.end())
            return nullptr;
        if (entry->loaded)
            return entry->buffer;
    }
    // Called with the entries lock released, so that joining an old worker never happens while
    // holding it.
    startLoading();
    return nullptr;
}

void StoredBufferList::startLoading()
{
    const int state = state_;
    if (state == Loading || state == Stopping || state == Failed)
        return;
    startWorker();
}

void StoredBufferList::startWorker()
{
    // The old worker, if any, has ended or is ending: the state says no worker is decoding.
    if (worker_.joinable())
        worker_.join();
    // Set before the thread starts: the worker returns at once on Loaded, and its finish only
    // replaces Loading.
    state_ = Loading;
    worker_ = std::thread([this] { tLoadBuffers(); });
}

std::vector<std::uint64_t> StoredBufferList::getPendingSampleRates()
{
    std::vector<std::uint64_t> rates;
    if (state_ != Loading)
        return rates;
    std::lock_guard lock(entriesMutex_);
    for (const StoredBuffer& entry : entries_)
        if (!entry.loaded)
            rates.push_back(entry.sampleRate);
    return rates;
}

std::uint32_t StoredBufferList::getNextPendingSampleRate()
{
    std::lock_guard lock(entriesMutex_);
    for (const StoredBuffer& entry : entries_)
        if (!entry.loaded)
            return static_cast<std::uint32_t>(entry.sampleRate);
    return 0xFFFFFFFFu;
}

std::vector<std::uint64_t> StoredBufferList::getSampleRates() const
{
    std::lock_guard lock(entriesMutex_);
    std::vector<std::uint64_t> rates;
    for (const StoredBuffer& entry : entries_)
        rates.push_back(entry.sampleRate);
    return rates;
}

void StoredBufferList::setBuffer(std::uint64_t rate, fw::audio::BufferRef buffer)
{
    // A rate without an entry is ignored. A known one is marked as loaded, so the worker's next
    // search passes over it.
    std::lock_guard lock(entriesMutex_);
    for (StoredBuffer& entry : entries_) {
        if (entry.sampleRate == rate) {
            entry.buffer = std::move(buffer);
            entry.loaded = 1;
            return;
        }
    }
}

StoredBufferList::Progress StoredBufferList::getProgress() const
{
    std::lock_guard lock(progressMutex_);
    return progress_;
}

std::filesystem::path StoredBufferList::getFilePath()
{
    std::lock_guard lock(pathMutex_);
    return path_;
}

void StoredBufferList::tLoadBuffers()
{
    // Ends the run unless clear() is stopping it.
    const auto finish = [this](State state) {
        {
            std::lock_guard lock(progressMutex_);
            progress_ = {};
        }
        // The exchange succeeds only from Loading, so a Stopping set by clear() in the meantime is
        // not overwritten and clear() alone moves the list on to Empty.
        int running = Loading;
        state_.compare_exchange_strong(running, state);
    };
    try {
        const std::filesystem::path path = getFilePath();
        const AudioReader reader(path);
        const std::int64_t totalMs = reader.getDuration();
        // Handed to the reader as its stop check. It normally answers at once; with a hold
        // percentage set it waits here, until clear() stops the run, the hold is lifted or the
        // percentage is unknown.
        const auto stopping = [this] {
            for (;;) {
                const int holdAt = holdAtPercentForTests;
                const auto percent = getProgress().percent();
                if (state_ == Stopping || holdAt < 0 || !percent || *percent < holdAt)
                    return state_ == Stopping;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        const auto decoded = [this](std::int64_t ms) {
            std::lock_guard lock(progressMutex_);
            progress_.decodedMs = ms;
        };
        for (;;) {
            const int state = state_;
            if (state == Loaded || state == Stopping)
                return;
            if (holdLoadingForTests) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            std::uint32_t rate = 0;
            {
                std::lock_guard lock(entriesMutex_);
                // Searched from the front each round, so rates added while another was being
                // decoded are found before the run ends.
                const auto next = std::find_if(entries_.begin(), entries_.end(),
                                               [](const StoredBuffer& e) { return !e.loaded; });
                if (next == entries_.end()) {
                    // Under the lock, so that a rate added from now on finds the run over.
                    finish(Loaded);
                    return;
                }
                rate = static_cast<std::uint32_t>(next->sampleRate);
            }
            {
                std::lock_guard lock(progressMutex_);
                progress_ = {rate, 0, totalMs};
            }
            // Decoding runs without a lock, so callers can still add rates and fetch buffers. A
            // null result ends the run and leaves the state alone, which during a stop is for
            // clear() to set.
            fw::audio::BufferRef buffer = reader.loadBuffer(rate, stopping, decoded);
            if (!buffer)
                return;
            // The entry is looked up again by rate, because the list may have grown and moved
            // during decoding. The cast matches the narrowing made when the rate was picked.
            std::lock_guard lock(entriesMutex_);
            for (StoredBuffer& entry : entries_) {
                if (static_cast<std::uint32_t>(entry.sampleRate) == rate) {
                    entry.buffer = std::move(buffer);
                    entry.loaded = 1;
                    break;
                }
            }
        }
    } catch (const NoAudioStreamException& e) {
        // A video without a sound track: nothing failed, there is only nothing to play.
        KS_LOG_I("No sound to load: " << e.what());
        finish(Failed);
    } catch (const AudioLoadingException& e) {
        pushStatusMessage("Audio file cannot be loaded.", false);
        KS_LOG_E("Music loading exception" << ", exception type: " << utils::demangle(typeid(e).name())
                                           << ", what: " << e.what());
        finish(Failed);
    } catch (...) {
        // Catching everything matters on this thread: an exception leaving its function would end
        // the program.
        KS_LOG_E("Music loading: Unknown error.");
        finish(Failed);
    }
}

} // namespace ks
