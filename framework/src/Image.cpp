#include "fw/Image.h"

#include "fw/RegularFile.h"
#include "fw/SafeFile.h"

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <fstream>
#include <iterator>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace ks::fw {
namespace {

std::string lowerExtension(std::string ext)
{
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// stb_image 2.27 trusts the code counts of a JPEG Huffman table: more than 256 codes are written
// past the table (newer versions refuse them). The markers are walked as the decoder reads them,
// each table segment's counts summed as it sums them; false when one exceeds 256.
bool jpegHuffmanTablesFit(const stbi_uc* p, std::size_t n)
{
    // Like the decoder, the start marker may follow any number of fill bytes.
    std::size_t start = 1;
    while (start < n && p[start] == 0xFF)
        ++start;
    if (n < 2 || p[0] != 0xFF || start >= n || p[start] != 0xD8)
        return true;
    // The decoder reads zeros past the end.
    auto at = [&](std::size_t i) -> unsigned { return i < n ? p[i] : 0u; };
    std::size_t i = start + 1;
    while (i + 1 < n) {
        if (p[i] != 0xFF) {
            ++i;
            continue;
        }
        std::size_t m = i + 1;
        while (m < n && p[m] == 0xFF)
            ++m;
        const unsigned marker = at(m);
        // Stuffed bytes and restart markers of entropy-coded data carry no segment.
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD8)) {
            i = m + 1;
            continue;
        }
        if (marker == 0xD9)
            return true;
        const std::size_t length = at(m + 1) << 8 | at(m + 2);
        if (marker == 0xC4) {
            long left = static_cast<long>(length) - 2;
            std::size_t t = m + 3;
            while (left > 0) {
                unsigned codes = 0;
                for (std::size_t k = 1; k <= 16; ++k)
                    codes += at(t + k);
                if (codes > 256)
                    return false;
                t += 17 + codes;
                left -= 17 + static_cast<long>(codes);
            }
        }
        i = m + 1 + length;
    }
    return true;
}

// stb grows its buffer for compressed PNG data to the length a chunk claims before reading it:
// a chunk claiming more bytes than the file still holds is refused first. The chunks are walked
// by their headers, `header(i, out)` giving the 8 bytes at `i`, so a file need not be in memory.
template <typename Header>
bool pngChunksFitIn(std::size_t size, Header header)
{
    std::size_t i = 8;
    stbi_uc h[8];
    while (i + 8 <= size) {
        header(i, h);
        const std::uint64_t length =
            (std::uint64_t(h[0]) << 24) | (std::uint64_t(h[1]) << 16) | (std::uint64_t(h[2]) << 8) | std::uint64_t(h[3]);
        // Length, type, data and check value.
        if (length > size - i - 8)
            return false;
        if (std::memcmp(h + 4, "IEND", 4) == 0)
            return true;
        i += 12 + length;
    }
    return true;
}

bool isPng(const stbi_uc* bytes, std::size_t size)
{
    static const stbi_uc signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return size >= 8 && std::memcmp(bytes, signature, 8) == 0;
}

bool pngChunksFit(const stbi_uc* bytes, std::size_t size)
{
    return !isPng(bytes, size)
           || pngChunksFitIn(size, [bytes](std::size_t i, stbi_uc* out) { std::memcpy(out, bytes + i, 8); });
}

// TGA and BMP pixels are stored plainly (or, in a run-length TGA, at least one pixel value per
// 128 pixels): a header that declares more than the file can hold is refused before the decoder
// reserves the picture and fills it with zeros. Other formats are left to the reading below.
bool plainPixelsFit(const stbi_uc* p, std::size_t n)
{
    auto u16 = [&](std::size_t i) { return i + 1 < n ? std::uint64_t(p[i]) | std::uint64_t(p[i + 1]) << 8 : 0; };
    auto u32 = [&](std::size_t i) { return u16(i) | u16(i + 2) << 16; };
    if (n >= 2 && p[0] == 'B' && p[1] == 'M') {
        const std::uint64_t offset = u32(10);
        std::uint64_t w = 0, h = 0, bits = 0, compression = 0;
        if (u32(14) == 12) {
            w = u16(18);
            h = u16(20);
            bits = u16(24);
        } else {
            w = u32(18);
            const auto signedHeight = static_cast<std::int32_t>(u32(22));
            h = signedHeight < 0 ? std::uint64_t(-static_cast<std::int64_t>(signedHeight)) : std::uint64_t(signedHeight);
            bits = u16(28);
            compression = u32(30);
        }
        // Only plain rows: the decoder refuses run-length BMPs itself.
        if (w == 0 || h == 0 || bits == 0 || (compression != 0 && compression != 3))
            return true;
        const std::uint64_t row = (w * bits + 31) / 32 * 4;
        // The last row's padding may be left out.
        return offset + row * (h - 1) + (w * bits + 7) / 8 <= n;
    }
    static const stbi_uc png[4] = {0x89, 'P', 'N', 'G'};
    if (n < 18 || std::memcmp(p, png, 4) == 0 || std::memcmp(p, "GIF8", 4) == 0 || (p[0] == 0xFF && p[1] == 0xD8))
        return true;
    // What remains is read as TGA.
    const std::uint64_t type = p[2];
    const std::uint64_t w = u16(12), h = u16(14), bytes = (std::uint64_t(p[16]) + 7) / 8;
    if ((type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) || bytes == 0)
        return true;
    const std::uint64_t palette = p[1] == 1 ? u16(5) * ((std::uint64_t(p[7]) + 7) / 8) : 0;
    const std::uint64_t pixels = w * h;
    const std::uint64_t data = type >= 9 ? (pixels + 127) / 128 * (1 + bytes) : pixels * bytes;
    return 18 + std::uint64_t(p[0]) + palette + data <= n;
}

// The picture's bytes as the decoder reads them, noting whether it asked for more than there are:
// stb reads zeros past the end, so a header that declares more pixels than the data holds would
// give a picture of made-up pixels, as large as the header says.
// The bytes come from memory, or (`file` set) straight from an open file of `size` bytes, so that
// a large picture's file need not be held in memory beside its pixels.
struct Source {
    const stbi_uc* bytes = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    std::FILE* file = nullptr;
    // The decoder's own read-ahead buffer (the target of its first read): its refills may come
    // up short without the decoder needing the bytes.
    const char* readAhead = nullptr;
    bool pastEnd = false;

    static int read(void* user, char* data, int want)
    {
        auto* s = static_cast<Source*>(user);
        if (!s->readAhead)
            s->readAhead = data;
        const std::size_t left = s->size - s->at;
        std::size_t n = std::min(left, static_cast<std::size_t>(std::max(want, 0)));
        if (s->file)
            n = std::fread(data, 1, n, s->file);
        else
            std::memcpy(data, s->bytes + s->at, n);
        // Nothing left at all, or a read of exactly what the decoder needs that comes up short.
        if (n == 0 || (n < static_cast<std::size_t>(want) && data != s->readAhead))
            s->pastEnd = true;
        s->at += n;
        return static_cast<int>(n);
    }

    // Skipped bytes are not pixels: skipping past the end (a missing last row padding) is let go.
    static void skip(void* user, int n)
    {
        auto* s = static_cast<Source*>(user);
        if (n < 0)
            s->at -= std::min(s->at, static_cast<std::size_t>(-static_cast<long long>(n)));
        else
            s->at = std::min(s->size, s->at + static_cast<std::size_t>(n));
        if (s->file)
            std::fseek(s->file, static_cast<long>(s->at), SEEK_SET);
    }

    static int eof(void* user)
    {
        const auto* s = static_cast<const Source*>(user);
        return s->at >= s->size ? 1 : 0;
    }
};

// The header's size, refused when it names no pixels or more than `maxPixels`.
void checkSize(int w, int h, const std::string& what, std::size_t maxPixels)
{
    // A header may name a side of 0 that the decoder then "decodes" into no pixels at all.
    if (w <= 0 || h <= 0)
        throw ImageIoException("corrupt image " + what + ": no pixels");
    const std::uint64_t pixels = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    if (pixels > maxPixels)
        throw ImageTooLargeException(
            "image too large: " + what + " (" + std::to_string(w) + " x " + std::to_string(h) + ")", pixels);
}

Surface decodeFrom(Source& source, int comp, const std::string& what)
{
    const bool alpha = comp == 2 || comp == 4;
    const int want = alpha ? 4 : 3;
    int w = 0, h = 0;
    stbi_io_callbacks callbacks{&Source::read, &Source::skip, &Source::eof};
    stbi_uc* px = stbi_load_from_callbacks(&callbacks, &source, &w, &h, &comp, want);
    if (!px)
        throw ImageIoException("failed to decode image " + what + ": " + stbi_failure_reason());
    if (source.pastEnd) {
        stbi_image_free(px);
        throw ImageIoException("damaged image " + what + ": its data ends before its " + std::to_string(w) + " x " +
                               std::to_string(h) + " pixels");
    }
    // The decoder's buffer comes from malloc (stbi_image_free is free): the surface keeps it.
    return Surface::adopt(px, w, h, alpha);
}

Surface decode(const stbi_uc* bytes, std::size_t size, const std::string& what, std::size_t maxPixels)
{
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw ImageIoException("image too large: " + what);
    if (!jpegHuffmanTablesFit(bytes, size))
        throw ImageIoException("corrupt image " + what + ": a Huffman table with more than 256 codes");
    if (!pngChunksFit(bytes, size))
        throw ImageIoException("corrupt image " + what + ": a PNG chunk longer than the file");
    const int len = static_cast<int>(size);
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(bytes, len, &w, &h, &comp))
        throw ImageIoException("unsupported or corrupt image " + what + ": " + stbi_failure_reason());
    checkSize(w, h, what, maxPixels);
    if (!plainPixelsFit(bytes, size))
        throw ImageIoException("damaged image " + what + ": its data ends before its " + std::to_string(w) + " x " +
                               std::to_string(h) + " pixels");
    Source source{bytes, size};
    return decodeFrom(source, comp, what);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileRef = std::unique_ptr<std::FILE, FileCloser>;

// The first bytes of the file, at most `limit`.
std::vector<stbi_uc> readHead(std::FILE* f, std::size_t limit)
{
    std::vector<stbi_uc> head(limit);
    head.resize(std::fread(head.data(), 1, limit, f));
    std::rewind(f);
    return head;
}

// The picture file at `file` opened for reading if it is a regular file of at most
// maxImageFileBytes (the decoder also takes at most an int's worth), else null.
std::FILE* openRegularImage(const std::filesystem::path& file, std::uintmax_t& size, ReadOutcome& outcome,
                            std::string& error)
{
    const std::uintmax_t limit =
        std::min<std::uintmax_t>(maxImageFileBytes, static_cast<std::uintmax_t>(std::numeric_limits<int>::max()));
    const int fd = openRegularFile(file, limit, size, outcome, error);
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        error = std::strerror(errno);
        ::close(fd);
    }
    return f;
}

// The header of the open file, read as the decoder reads it; the file is rewound after.
bool fileInfo(std::FILE* f, std::size_t size, int& w, int& h, int& comp)
{
    Source source;
    source.size = size;
    source.file = f;
    stbi_io_callbacks callbacks{&Source::read, &Source::skip, &Source::eof};
    const bool ok = stbi_info_from_callbacks(&callbacks, &source, &w, &h, &comp) != 0;
    std::rewind(f);
    return ok;
}

// A PNG read from its file as the decoder asks for the bytes: its chunks are walked by their
// headers first, as pngChunksFit walks them in memory.
Surface decodePngFile(std::FILE* f, std::size_t size, const std::string& what, std::size_t maxPixels)
{
    const bool fit = pngChunksFitIn(size, [&](std::size_t i, stbi_uc* out) {
        if (std::fseek(f, static_cast<long>(i), SEEK_SET) != 0 || std::fread(out, 1, 8, f) != 8)
            throw ImageIoException("cannot read image " + what);
    });
    if (!fit)
        throw ImageIoException("corrupt image " + what + ": a PNG chunk longer than the file");
    std::rewind(f);
    int w = 0, h = 0, comp = 0;
    if (!fileInfo(f, size, w, h, comp))
        throw ImageIoException("unsupported or corrupt image " + what + ": " + stbi_failure_reason());
    checkSize(w, h, what, maxPixels);
    Source source;
    source.size = size;
    source.file = f;
    return decodeFrom(source, comp, what);
}

void appendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

} // namespace

Surface loadImage(const std::filesystem::path& file, std::size_t maxPixels)
{
    // Only a regular file is read, and at most a picture's worth of it: a FIFO named like a
    // picture would block the reader for good, a link to /dev/zero would fill the memory.
    std::uintmax_t fileSize = 0;
    ReadOutcome outcome = ReadOutcome::Read;
    std::string error;
    FileRef f(openRegularImage(file, fileSize, outcome, error));
    if (!f)
        throw ImageIoException("cannot read image " + file.string() + ": " + error);
    const std::vector<stbi_uc> head = readHead(f.get(), 8);
    if (isPng(head.data(), head.size()))
        return decodePngFile(f.get(), static_cast<std::size_t>(fileSize), file.string(), maxPixels);
    std::vector<stbi_uc> bytes(static_cast<std::size_t>(fileSize));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f.get()));
    return decode(bytes.data(), bytes.size(), file.string(), maxPixels);
}

std::optional<ImageInfo> readImageInfo(const std::filesystem::path& file)
{
    // The headers of the formats read here lie in the first bytes (a JPEG's after its metadata
    // and tables): the head is checked as a whole file is, the decoder reading zeros past it.
    constexpr std::size_t headBytes = 256 * 1024;
    std::uintmax_t fileSize = 0;
    ReadOutcome outcome = ReadOutcome::Read;
    std::string error;
    FileRef f(openRegularImage(file, fileSize, outcome, error));
    if (!f)
        return std::nullopt;
    const std::vector<stbi_uc> head = readHead(f.get(), headBytes);
    int w = 0, h = 0, comp = 0;
    if (head.empty() || !jpegHuffmanTablesFit(head.data(), head.size())
        || !stbi_info_from_memory(head.data(), static_cast<int>(head.size()), &w, &h, &comp) || w <= 0 || h <= 0)
        return std::nullopt;
    return ImageInfo{w, h, comp == 2 || comp == 4};
}

Surface loadImage(const void* data, std::size_t size, std::size_t maxPixels)
{
    return decode(static_cast<const stbi_uc*>(data), size, "in memory", maxPixels);
}

std::string encodeImage(const Surface& surface, const std::string& extension)
{
    if (surface.empty())
        throw ImageIoException("cannot write an empty image");
    const std::string ext = lowerExtension(extension);
    std::string out;
    int ok = 0;
    if (ext == "png") {
        ok = stbi_write_png_to_func(appendBytes, &out, surface.getWidth(), surface.getHeight(),
                                    surface.getPixelBytes(), surface.getData(),
                                    static_cast<int>(surface.getRowBytes()));
    } else if (ext == "jpg" || ext == "jpeg") {
        ok = stbi_write_jpg_to_func(appendBytes, &out, surface.getWidth(), surface.getHeight(),
                                    surface.getPixelBytes(), surface.getData(), 90);
    } else {
        throw ImageIoException("no image writer for extension \"" + extension + "\"");
    }
    if (!ok)
        throw ImageIoException("failed to encode image as " + ext);
    return out;
}

void writeImage(const std::filesystem::path& file, const Surface& surface)
{
    const std::string data = encodeImage(surface, file.extension().string());
    if (!writeFileSafely(file, data))
        throw ImageIoException("failed to write image " + file.string());
}

const std::vector<std::string>& loadableImageExtensions()
{
    static const std::vector<std::string> exts{"png", "jpg", "jpeg", "gif", "bmp", "tga"};
    return exts;
}

bool isLoadableImage(const std::filesystem::path& file)
{
    const std::string ext = lowerExtension(file.extension().string());
    const auto& all = loadableImageExtensions();
    return std::find(all.begin(), all.end(), ext) != all.end();
}

void premultiply(Surface& surface)
{
    if (!surface.hasAlpha())
        return;
    std::uint8_t* p = surface.getData();
    const std::size_t n = surface.getDataSize();
    for (std::size_t i = 0; i + 3 < n; i += 4) {
        const unsigned a = p[i + 3];
        for (std::size_t c = 0; c < 3; ++c)
            p[i + c] = static_cast<std::uint8_t>((p[i + c] * a + 127) / 255);
    }
}

Surface resizeImage(const Surface& surface, ivec2 size, ResizeFilter filter)
{
    size = glm::max(size, ivec2(1));
    Surface out(size.x, size.y, surface.hasAlpha());
    if (surface.empty())
        return out;
    const stbir_filter f = filter == ResizeFilter::Box ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE;
    stbir_resize_uint8_generic(surface.getData(), surface.getWidth(), surface.getHeight(),
                               static_cast<int>(surface.getRowBytes()), out.getData(), size.x, size.y,
                               static_cast<int>(out.getRowBytes()), surface.getPixelBytes(),
                               surface.hasAlpha() ? 3 : STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, f,
                               STBIR_COLORSPACE_LINEAR, nullptr);
    return out;
}

} // namespace ks::fw
