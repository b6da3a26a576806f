#pragma once
// Audio sample storage: a planar float buffer, each channel's frames one after another (channel 0
// first, then channel 1, ...). Not thread-safe; a buffer handed to other threads through a
// BufferRef is only read once its writer has finished with it.
#include <cstddef>
#include <memory>
#include <vector>

namespace ks::fw::audio {

class Buffer {
public:
    Buffer() = default;
    // Zero-filled.
    Buffer(std::size_t numFrames, std::size_t numChannels);

    std::size_t getNumFrames() const { return numFrames_; }
    std::size_t getNumChannels() const { return numChannels_; }
    std::size_t getSize() const { return data_.size(); }
    bool isEmpty() const { return data_.empty(); }

    float* getData() { return data_.data(); }
    const float* getData() const { return data_.data(); }
    // The first frame of a channel; channels follow one another.
    float* getChannel(std::size_t channel) { return data_.data() + channel * numFrames_; }
    const float* getChannel(std::size_t channel) const { return data_.data() + channel * numFrames_; }

    // Changes the frame count of every channel, keeping each channel's first frames; new frames
    // are zero.
    void setNumFrames(std::size_t numFrames);
    void zero();

    // How many frames from the start hold the sound (the rest is padding): all of them unless the
    // maker says otherwise, as a decoder does. Players take it as the length of the sound.
    std::size_t getNumFramesWritten() const { return framesWritten_; }
    void setNumFramesWritten(std::size_t frames) { framesWritten_ = frames; }

private:
    std::vector<float> data_;
    std::size_t numFrames_ = 0;
    std::size_t numChannels_ = 0;
    std::size_t framesWritten_ = 0;
};

using BufferRef = std::shared_ptr<Buffer>;

} // namespace ks::fw::audio
