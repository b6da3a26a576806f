/*
 * Stores audio samples as floats in one block, one channel after another, and resizes that block
 * while keeping the frames that fit.
 */
#include "fw/AudioBuffer.h"

#include <algorithm>

namespace ks::fw::audio {

Buffer::Buffer(std::size_t numFrames, std::size_t numChannels)
    : data_(numFrames * numChannels, 0.0f), numFrames_(numFrames), numChannels_(numChannels), framesWritten_(numFrames)
{
}

void Buffer::setNumFrames(std::size_t numFrames)
{
    if (numFrames == numFrames_)
        return;
    // Channel starts depend on the frame count: shrinking two channels from 4 to 2 frames moves
    // the second from index 4 to 2, so a plain resize would misplace it.
    std::vector<float> grown(numFrames * numChannels_, 0.0f);
    const std::size_t kept = std::min(numFrames, numFrames_);
    for (std::size_t ch = 0; ch < numChannels_; ++ch)
        std::copy_n(data_.data() + ch * numFrames_, kept, grown.data() + ch * numFrames);
    data_ = std::move(grown);
    numFrames_ = numFrames;
    framesWritten_ = std::min(framesWritten_, numFrames_);
}

void Buffer::zero()
{
    std::fill(data_.begin(), data_.end(), 0.0f);
}

} // namespace ks::fw::audio
