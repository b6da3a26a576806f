#pragma once
// The decoded copies of one music file, one stereo buffer per output sample rate, so that the
// music player can change output devices without decoding again. The main thread sets the file,
// requests rates, polls the state and takes finished buffers; one worker at a time
// (tLoadBuffers) opens the file with an AudioReader and decodes the rates not decoded yet, in
// the order they were requested. The worker holds the entries lock only to pick an entry and to
// store its buffer, never while decoding; it looks at the state between packets, so clear()
// waits at most for one packet.
#include "fw/AudioBuffer.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace ks {

class StoredBufferList {
public:
    enum State : int { Empty = 0, Pending = 1, Loading = 2, Loaded = 3, Stopping = 4, Failed = 5 };

    struct StoredBuffer {
        int loaded = 0;
        std::uint64_t sampleRate = 0;
        fw::audio::BufferRef buffer;
    };

    // How far the worker has decoded the rate it decodes now.
    struct Progress {
        std::uint64_t rate = 0; // 0: none being decoded
        std::int64_t decodedMs = 0;
        std::int64_t totalMs = 0; // the file's length; 0 when unknown
        // The share decoded, 0 to 99 (100 only once the buffer is stored); nullopt while the
        // length is unknown.
        std::optional<int> percent() const;
    };

    StoredBufferList() = default;
    ~StoredBufferList();
    StoredBufferList(const StoredBufferList&) = delete;
    StoredBufferList& operator=(const StoredBufferList&) = delete;

    // Throws fw::Exception "File does not exist" (leaving everything as it was) for a missing
    // path; else clears and takes the file.
    void setFile(const std::filesystem::path& path);
    // Stops the worker between two packets, forgets the file and every buffer.
    void clear();
    // Adds an entry for each new rate, in ascending order, and starts a worker unless one runs
    // (a running worker takes the new entries), the list is stopping or it failed.
    void requestSampleRates(const std::set<std::uint64_t>& rates);
    // The decoded buffer of a requested rate; null while it is not decoded (starting a worker
    // when none runs) and for a rate never requested (starting nothing).
    fw::audio::BufferRef getBuffer(std::uint64_t rate);
    void startLoading();

    bool isLoading() const { return state_ == Loading; }
    bool hasFile() const;
    State getState() const { return static_cast<State>(state_.load()); }
    // Only while loading: the rates not decoded yet, in entry order.
    std::vector<std::uint64_t> getPendingSampleRates();
    // The first rate not decoded yet, or 0xFFFFFFFF.
    std::uint32_t getNextPendingSampleRate();
    // Any thread.
    Progress getProgress() const;
    // Every entry's rate, in entry order.
    std::vector<std::uint64_t> getSampleRates() const;
    void setBuffer(std::uint64_t rate, fw::audio::BufferRef buffer);
    std::filesystem::path getFilePath();

    // Tests only: while set, every worker keeps the list loading without decoding, so a test
    // can act while the music is certainly still buffering, however fast the machine decodes.
    static std::atomic<bool> holdLoadingForTests;
    // Tests only: while 0 or more, a worker waits between two packets once it has decoded at
    // least that percentage of the rate it decodes, so a test sees the progress stand still.
    static std::atomic<int> holdAtPercentForTests;

private:
    // Path and entries locks held.
    void addSampleRate(std::uint64_t rate);
    void startWorker();
    void tLoadBuffers();

    std::vector<StoredBuffer> entries_;
    mutable std::mutex entriesMutex_;
    std::thread worker_;
    std::atomic<int> state_{Empty};
    std::filesystem::path path_;
    std::mutex pathMutex_;
    Progress progress_;
    mutable std::mutex progressMutex_;
};

} // namespace ks
