#pragma once
// Reading and writing pictures: PNG, JPEG, GIF (first frame), BMP and TGA in; PNG and JPEG out.
#include "fw/Surface.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ks::fw {

class ImageIoException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The picture has more pixels than the caller allows (its header says so; nothing was decoded).
class ImageTooLargeException : public ImageIoException {
public:
    ImageTooLargeException(const std::string& what, std::uint64_t pixels) : ImageIoException(what), pixels(pixels) {}
    std::uint64_t pixels;
};

// Largest picture decoded, in pixels (256 MiB as RGBA): far beyond what a prop shows, and a small
// file that claims more would only exhaust memory.
inline constexpr std::size_t maxImagePixels = std::size_t(1) << 26;
// Largest picture file read: the largest picture uncompressed, with room for its headers. (The
// decoder takes at most an int's worth of bytes.)
inline constexpr std::size_t maxImageFileBytes = maxImagePixels * 4 + (std::size_t(16) << 20);

// Pictures with transparency come back RGBA, others RGB (grey is widened to RGB).
// Throw ImageIoException when the file cannot be read or decoded (also when it is no regular file
// or larger than maxImageFileBytes), or ImageTooLargeException when it has more pixels than
// `maxPixels`.
Surface loadImage(const std::filesystem::path& file, std::size_t maxPixels = maxImagePixels);
Surface loadImage(const void* data, std::size_t size, std::size_t maxPixels = maxImagePixels);

// What a picture's header says, without decoding it; empty when the file is no picture read here.
struct ImageInfo {
    int width = 0;
    int height = 0;
    bool alpha = false;
    // Bytes of the decoded pixels (RGBA or RGB, as loadImage gives them).
    std::size_t pixelBytes() const
    {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * (alpha ? 4u : 3u);
    }
};
std::optional<ImageInfo> readImageInfo(const std::filesystem::path& file);

// Encodes by extension ("png"; "jpg" or "jpeg" at quality 90, alpha dropped), with or without the
// leading dot, any case. Throws ImageIoException for another extension or an empty surface.
std::string encodeImage(const Surface& surface, const std::string& extension);
// Encodes by the file's extension and writes it safely (temporary file, then rename).
// Throws ImageIoException on failure.
void writeImage(const std::filesystem::path& file, const Surface& surface);

// Lower-case extensions without dot that loadImage reads.
const std::vector<std::string>& loadableImageExtensions();
// True when the path's extension (any case) is one of them.
bool isLoadableImage(const std::filesystem::path& file);

// Multiplies the colour channels of an RGBA surface by its alpha (rounded); RGB stays as it is.
void premultiply(Surface& surface);

enum class ResizeFilter { Box, Triangle };
// A resampled copy at the new size (each side at least 1), keeping the channels.
Surface resizeImage(const Surface& surface, ivec2 size, ResizeFilter filter);

} // namespace ks::fw
