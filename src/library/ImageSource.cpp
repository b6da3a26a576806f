/*
 * Builds a picture's record in two steps: the constructor hashes and reduces the pixels on
 * whatever thread loads them, and prepareTexture later uploads them on the main thread, with
 * thumbSurface carrying the reduced copy between the two.
 */
#include "library/ImageSource.h"

#include "utils/Image.h"

#include <utility>

namespace ks {

namespace {

constexpr int thumbHeight = 200;
constexpr int tileSide = 80;

} // namespace

ThumbImageData::ThumbImageData(std::string path_, SurfaceRef image_) : path(std::move(path_)), image(std::move(image_))
{
    if (!image)
        return;
    key.set(*image, image->getWidth(), image->getHeight());
    thumbSurface = std::make_shared<Surface>(utils::resizeSurfaceToHeight(*image, thumbHeight).converted(false));
}

void ThumbImageData::prepareTexture()
{
    if (texture || !thumbSurface)
        return;
    const int thumbWidth = thumbSurface->getWidth();
    // A copy 300 wide gives a width of 120 and an area 300 wide. A copy 100 wide gives 40, raised
    // to 80, so the area is 200 wide and shows the picture twice.
    int width = static_cast<int>(static_cast<float>(thumbWidth) / static_cast<float>(thumbHeight) * tileSide);
    if (width <= tileSide)
        width = tileSide;
    displayRect = Rectf(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(tileSide));
    textureArea = Area(0, 0, static_cast<int>(static_cast<float>(width) / tileSide * thumbHeight), thumbHeight);
    texture = gl::Texture::create(*thumbSurface);
    // A narrow picture repeats across its square and its preview.
    texture->setWrap(GL_REPEAT, GL_REPEAT);
    thumbSurface.reset();
}

} // namespace ks
