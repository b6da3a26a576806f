#pragma once
// Decodes the best audio stream of a music or video file into one stereo planar float buffer at
// a sample rate the caller chooses. Opened once at construction; each loadBuffer decodes the
// whole stream again from the start. One thread at a time (the stored-buffers worker); no locks.
#include "AudioLoadingException.h"

#include "fw/AudioBuffer.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace ks {

class AudioReaderImpl;

class AudioReader {
public:
    // Polled once per packet; true ends the load early.
    using CancelCheck = std::function<bool()>;
    // Told after each packet how many milliseconds of sound are decoded so far.
    using Progress = std::function<void(std::int64_t decodedMs)>;

    // A reader without a file: loadBuffer throws fw::Exception "AudioReader uninitialized.".
    AudioReader();
    // Throws fw::Exception "File does not exist." for a missing path, AudioLoadingException when
    // FFmpeg cannot open it as sound (NoAudioStreamException when it holds no sound stream).
    explicit AudioReader(const std::filesystem::path& path);
    ~AudioReader();
    AudioReader(AudioReader&&) noexcept;
    AudioReader& operator=(AudioReader&&) noexcept;

    // The whole stream resampled to `sampleRate`, stereo. Its frame count is the expected length
    // plus 1 % (grown when the file holds more); getNumFramesWritten tells the decoded length.
    // A failed decode throws AudioLoadingException "Error loading audio buffer for sample rate "
    // + rate after logging FFmpeg's detail. Returns null when `cancelled` answered true.
    fw::audio::BufferRef loadBuffer(std::size_t sampleRate, const CancelCheck& cancelled = {},
                                    const Progress& progress = {}) const;

    // The stream's own sample rate, Hz.
    int getSampleRate() const;
    // The input's duration in milliseconds.
    std::int64_t getDuration() const;

private:
    std::unique_ptr<AudioReaderImpl> impl_;
};

} // namespace ks
