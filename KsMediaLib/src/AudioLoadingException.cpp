/*
 * Builds the exception texts of failed loads; with an error code, the message is completed before
 * the base class receives it.
 */
#include "AudioLoadingException.h"

extern "C" {
#include <libavutil/error.h>
}

namespace ks {

namespace {

std::string withCode(const std::string& message, int errorCode)
{
    char description[256] = {};
    // The last zeroed byte stays out of reach, so the text ends there at the latest.
    av_strerror(errorCode, description, sizeof(description) - 1);
    return message + "; Error code: " + std::to_string(errorCode) + " (" + description + ")";
}

} // namespace

AudioLoadingException::AudioLoadingException(const std::string& message) : fw::Exception(message) {}

AudioLoadingException::AudioLoadingException(const std::string& message, int errorCode)
    : fw::Exception(withCode(message, errorCode))
{
}

} // namespace ks
