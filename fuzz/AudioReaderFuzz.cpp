// Opens arbitrary bytes as a music file and decodes them at 48 kHz. It must never crash, and a
// buffer that comes back holds no more written frames than it has.
#include "AudioReader.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("ks-audio-fuzz-" + std::to_string(getpid()) + ".bin");
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        const ks::AudioReader reader(file);
        const ks::fw::audio::BufferRef buffer = reader.loadBuffer(48000);
        if (!buffer || buffer->getNumFramesWritten() > buffer->getNumFrames() || buffer->getNumChannels() != 2)
            std::abort();
    } catch (const ks::fw::Exception&) {
    }
    return 0;
}
