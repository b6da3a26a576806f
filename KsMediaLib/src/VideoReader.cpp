/*
 * Wraps the video implementation so that a standard exception during opening is logged instead of
 * reaching the caller. The reader is then simply closed, and isOpen tells whether opening worked.
 * On a closed reader, seeking does nothing and the getters answer null, false or zero.
 */
#include "VideoReader.h"

#include "VideoReaderImpl.h"

#include "fw/Log.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace ks {

namespace {

std::string typeName(const std::exception& e)
{
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free as the deleter. If demangling
    // fails, the raw type name is returned.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? name.get() : typeid(e).name();
}

} // namespace

VideoReader::VideoReader() = default;

VideoReader::VideoReader(const std::filesystem::path& path, double startSeconds)
{
    openFile(path, startSeconds);
}

VideoReader::~VideoReader() = default;
VideoReader::VideoReader(VideoReader&&) noexcept = default;
VideoReader& VideoReader::operator=(VideoReader&&) noexcept = default;

void VideoReader::openFile(const std::filesystem::path& path, double startSeconds)
{
    // The old video is released before the new one opens, so a failed open leaves the reader
    // closed, not on the previous file.
    impl_.reset();
    try {
        impl_ = std::make_unique<VideoReaderImpl>(path, startSeconds);
        KS_LOG_I("Video opened: \"" << path.string() << "\"");
    } catch (const std::exception& e) {
        KS_LOG_E("Error: " << ", exception type: " << typeName(e) << ", what: " << e.what());
        // A throwing constructor leaves impl_ null by itself; this covers a throw after the
        // assignment, while the success line is logged.
        impl_.reset();
    }
}

void VideoReader::close()
{
    impl_.reset();
}

bool VideoReader::isOpen() const
{
    return impl_ != nullptr;
}

void VideoReader::seekToTime(double seconds)
{
    if (impl_)
        impl_->seekToTime(seconds);
}

fw::gl::TextureRef VideoReader::getFrameTexture(double seconds)
{
    return impl_ ? impl_->getFrameTexture(seconds) : nullptr;
}

bool VideoReader::hasNewFrame()
{
    return impl_ && impl_->takeNewFrameFlag();
}

double VideoReader::getCurrentFrameTime() const
{
    return impl_ ? impl_->getCurrentFrameTime() : 0.0;
}

fw::vec2 VideoReader::getSize() const
{
    return impl_ ? impl_->getSize() : fw::vec2(0.0f);
}

double VideoReader::getDuration() const
{
    return impl_ ? impl_->getDuration() : 0.0;
}

std::int64_t VideoReader::getNumFrames() const
{
    return impl_ ? impl_->getNumFrames() : 0;
}

int VideoReader::getFps() const
{
    return impl_ ? impl_->getFps() : 0;
}

} // namespace ks
