#pragma once
// A failure of FFmpeg while opening or decoding music. The text may carry FFmpeg's error code
// and its description.
#include "fw/Exception.h"

#include <string>

namespace ks {

class AudioLoadingException : public fw::Exception {
public:
    explicit AudioLoadingException(const std::string& message);
    // message + "; Error code: " + code + " (" + FFmpeg's description of the code + ")".
    AudioLoadingException(const std::string& message, int errorCode);
};

// The file opened, but holds no sound at all (a video without a sound track).
class NoAudioStreamException : public AudioLoadingException {
public:
    using AudioLoadingException::AudioLoadingException;
};

} // namespace ks
