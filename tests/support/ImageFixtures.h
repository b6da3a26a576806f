#pragma once
// Pictures and an images folder for the image store and image element tests.
#include "core/ViewState.h"
#include "support/TempDataDir.h"

#include "fw/Image.h"
#include "fw/Surface.h"

#include <cmath>
#include <cstdint>
#include <filesystem>

namespace ks::test {

// A smooth, asymmetric, colourful picture: red grows to the right, green downwards, blue in a
// slow wave, so flips, crops and colour changes all show.
inline Surface smoothPicture(int w, int h, bool alpha = false)
{
    Surface s(w, h, alpha);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double u = (x + 0.5) / w;
            const double v = (y + 0.5) / h;
            const auto r = static_cast<std::uint8_t>(20 + 215 * u);
            const auto g = static_cast<std::uint8_t>(30 + 200 * v * v);
            const auto b = static_cast<std::uint8_t>(128 + 100 * std::sin(3.0 * u + 2.0 * v));
            s.setPixel({x, y}, {r, g, b, static_cast<std::uint8_t>(alpha ? 40 + 200 * u : 255)});
        }
    }
    return s;
}

// Every pixel a function of its row only: rows tell where a picture row ended up.
inline Surface rowPicture(int w, int h)
{
    Surface s(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.setPixel({x, y}, {static_cast<std::uint8_t>(y % 256), static_cast<std::uint8_t>(255 - y % 256), 90, 255});
    return s;
}

inline Surface solidPicture(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    Surface s(w, h, false);
    s.fill({r, g, b, 255});
    return s;
}

// This run's temporary folder with its "images" folder, inside a throwaway data folder.
class ImagesFolder {
public:
    ImagesFolder() : previous_(globTmpDir)
    {
        globTmpDir = data_.root() / "KSCtest";
        std::filesystem::create_directories(images());
    }
    ~ImagesFolder() { globTmpDir = previous_; }
    ImagesFolder(const ImagesFolder&) = delete;
    ImagesFolder& operator=(const ImagesFolder&) = delete;

    std::filesystem::path images() const { return globTmpDir / "images"; }
    // A folder outside the images folder for the source files.
    std::filesystem::path sources() const
    {
        auto dir = data_.root() / "sources";
        std::filesystem::create_directories(dir);
        return dir;
    }
    const std::filesystem::path& root() const { return data_.root(); }

    // Writes the picture as a real file (PNG or JPEG by extension) in the sources folder.
    std::filesystem::path write(const std::string& name, const Surface& picture) const
    {
        auto file = sources() / name;
        fw::writeImage(file, picture);
        return file;
    }

private:
    TempDataDir data_;
    std::filesystem::path previous_;
};

} // namespace ks::test
