#include "fw/Image.h"

#include "fw/SafeFile.h"

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <limits>

namespace ks::fw {
namespace {

std::string lowerExtension(std::string ext)
{
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

Surface decode(const stbi_uc* bytes, std::size_t size, const std::string& what)
{
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw ImageIoException("image too large: " + what);
    const int len = static_cast<int>(size);
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(bytes, len, &w, &h, &comp))
        throw ImageIoException("unsupported or corrupt image " + what + ": " + stbi_failure_reason());
    const bool alpha = comp == 2 || comp == 4;
    const int want = alpha ? 4 : 3;
    stbi_uc* px = stbi_load_from_memory(bytes, len, &w, &h, &comp, want);
    if (!px)
        throw ImageIoException("failed to decode image " + what + ": " + stbi_failure_reason());
    Surface s(px, w, h, alpha);
    stbi_image_free(px);
    return s;
}

void appendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

} // namespace

Surface loadImage(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ImageIoException("cannot open image " + file.string());
    std::vector<stbi_uc> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decode(bytes.data(), bytes.size(), file.string());
}

Surface loadImage(const void* data, std::size_t size)
{
    return decode(static_cast<const stbi_uc*>(data), size, "in memory");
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
