/*
 * Forwards to the FFmpeg-backed implementation and replaces its decode errors with one short
 * message. A reader built without a path, or moved from, holds no implementation, so each
 * forwarding method checks for one first.
 */
#include "AudioReader.h"

#include "AudioReaderImpl.h"

#include "fw/Log.h"

#include <string>

namespace ks {

AudioReader::AudioReader() = default;

AudioReader::AudioReader(const std::filesystem::path& path)
{
    // With the error code overload a failed check does not throw; it answers false and is reported
    // as a missing file.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw fw::Exception("File does not exist.");
    impl_ = std::make_unique<AudioReaderImpl>(path);
}

AudioReader::~AudioReader() = default;
AudioReader::AudioReader(AudioReader&&) noexcept = default;
AudioReader& AudioReader::operator=(AudioReader&&) noexcept = default;

fw::audio::BufferRef AudioReader::loadBuffer(std::size_t sampleRate, const CancelCheck& cancelled,
                                             const Progress& progress) const
{
    if (!impl_)
        throw fw::Exception("AudioReader uninitialized.");
    try {
        return impl_->loadBuffer(sampleRate, cancelled, progress);
    } catch (const AudioLoadingException& e) {
        // The caller only learns which load failed; the detail goes to the log.
        KS_LOG_E(e.what());
        // Only AudioLoadingException is reworded; other exception types pass through unlogged.
        throw AudioLoadingException("Error loading audio buffer for sample rate " + std::to_string(sampleRate));
    }
}

int AudioReader::getSampleRate() const
{
    return impl_ ? impl_->getSampleRate() : -1;
}

std::int64_t AudioReader::getDuration() const
{
    return impl_ ? impl_->getDuration() : 0;
}

} // namespace ks
