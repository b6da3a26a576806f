#include "images/ImageBuffer.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/ViewState.h"
#include "files/FileUtils.h"
#include "utils/Fbo.h"
#include "utils/Image.h"
#include "utils/SafeGet.h"
#include "utils/Text.h"

#include "fw/Assets.h"
#include "fw/Image.h"
#include "fw/Log.h"

#include <algorithm>
#include <stdexcept>
#include <typeinfo>

namespace ks {

namespace fs = std::filesystem;

namespace {

bool isRefusedFileName(const fs::path& name)
{
    return name.empty() || name == "." || name == "..";
}

} // namespace

gl::TextureRef Image::getTexture()
{
    if (texture)
        return texture;
    if (!surface || surface->empty())
        return nullptr;
    const int w = surface->getWidth();
    const int h = surface->getHeight();
    const int targetHeight = std::clamp(h, 200, 1000);
    if (w >= 1 && w <= maxTextureSize && h == targetHeight) {
        texture = gl::Texture::create(*surface);
        KS_LOG_I("Texture using original size: [" << w << ", " << h << "]");
    } else {
        const Surface resized = utils::resizeSurfaceToHeight(*surface, targetHeight);
        texture = gl::Texture::create(resized);
        KS_LOG_I("Texture size changed: [" << resized.getWidth() << ", " << resized.getHeight() << "]");
    }
    texture->setWrap(GL_REPEAT, GL_REPEAT);
    return texture;
}

SurfaceRef ImageBuffer::loadPlaceholder()
{
    const auto asset = fw::loadAsset("nope.png");
    return std::make_shared<Surface>(fw::loadImage(asset->bytes.data(), asset->bytes.size()));
}

int ImageBuffer::importImage(const fs::path& source, const ImageKey& key, const SurfaceRef& surface)
{
    std::lock_guard lock(mutex);
    if (isRefusedFileName(source.filename())) {
        KS_LOG_E("Refused image without file name: \"" << source.string() << "\"");
        return -1;
    }
    fs::path target = globTmpDir / "images" / utils::replaceNonAscii(source.filename(), '_');
    for (;;) {
        // A name a missing picture keeps is taken, though no file has it.
        if (!fs::exists(target) && findByFileName(target) < 0) {
            if (fs::exists(source))
                fs::copy_file(source, target);
            return addRecord(target, surface, key);
        }
        const int found = findByFileName(target);
        if (found >= 0) {
            if (images[static_cast<std::size_t>(found)].key == key)
                return images[static_cast<std::size_t>(found)].id;
        } else {
            // A file nobody registered yet (a project unpacked into the folder): take it when it
            // holds this picture.
            ImageKey fresh;
            if (surface)
                fresh.set(*surface, surface->getWidth(), surface->getHeight());
            if (fresh == key)
                return addRecord(target, surface, key);
        }
        target = utils::imageFileName(target);
    }
}

int ImageBuffer::loadImg(const fs::path& path)
{
    SurfaceRef surface;
    bool placeholder = false;
    if (fs::exists(path)) {
        try {
            surface = std::make_shared<Surface>(fw::loadImage(path));
        } catch (const fw::ImageIoException& e) {
            surface = loadPlaceholder();
            placeholder = true;
            KS_LOG_E("Can't load image: " << path.string() << ", exception type: "
                                          << utils::demangle(typeid(e).name()) << ", what: " << e.what());
        }
    } else {
        surface = loadPlaceholder();
        placeholder = true;
        KS_LOG_E("Image not found: " << path.string());
    }
    fw::premultiply(*surface);
    ImageKey key;
    key.set(*surface, surface->getWidth(), surface->getHeight());
    const int id = importImage(path, key, surface);
    if (placeholder && id >= 0) {
        std::lock_guard lock(mutex);
        images[indexOf(id)].placeholder = true;
    }
    return id;
}

bool ImageBuffer::isPlaceholder(int id) const
{
    std::lock_guard lock(mutex);
    const auto it = std::find_if(images.begin(), images.end(), [id](const Image& i) { return i.id == id; });
    return it != images.end() && it->placeholder;
}

fs::path ImageBuffer::getFileToSave(int id) const
{
    // Input handling on the main thread holds the project guard: no load or save changes the
    // store meanwhile.
    const auto it = std::find_if(images.begin(), images.end(), [id](const Image& i) { return i.id == id; });
    if (it != images.end())
        return it->path;
    return fw::getAssetPath("nope.png");
}

void ImageBuffer::saveImageById(int id, const fs::path& chosen)
{
    const fs::path source = getFileToSave(id);
    KS_LOG_I("Save image: \"" << chosen.string() << "\"");
    // The copy goes to a temporary file beside the target first, so that a failed copy never
    // costs the user the file that was there.
    fs::path temporary;
    try {
        if (chosen.empty() || isRefusedFileName(chosen.filename()))
            throw fs::filesystem_error("no file chosen", chosen, std::make_error_code(std::errc::invalid_argument));
        temporary = chosen.parent_path() / ("." + chosen.filename().string() + ".part");
        fs::copy_file(source, temporary, fs::copy_options::overwrite_existing);
        fs::rename(temporary, chosen);
        postAction(action::ReloadLibrary);
    } catch (const std::exception& e) {
        if (!temporary.empty()) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
        }
        KS_LOG_E("Can't save image " << ", exception type: " << utils::demangle(typeid(e).name())
                                     << ", what: " << e.what());
    }
}

gl::TextureRef ImageBuffer::getTexture(int id)
{
    std::lock_guard lock(mutex);
    return images[indexOf(id)].getTexture();
}

SurfaceRef ImageBuffer::getSurface(int id)
{
    std::lock_guard lock(mutex);
    return images[indexOf(id)].surface;
}

fs::path ImageBuffer::getImagePath(int id)
{
    std::lock_guard lock(mutex);
    return images[indexOf(id)].path;
}

void ImageBuffer::clear()
{
    std::lock_guard lock(mutex);
    images.clear();
}

void ImageBuffer::copyTo(ImageBuffer& other) const
{
    if (&other == this)
        return;
    std::lock_guard lock(mutex);
    other.images = images;
}

void ImageBuffer::copyFrom(const ImageBuffer& other)
{
    if (&other == this)
        return;
    std::lock_guard lock(mutex);
    images = other.images;
}

std::vector<Image> ImageBuffer::getRecords() const
{
    std::lock_guard lock(mutex);
    return images;
}

void ImageBuffer::setRecords(const std::vector<Image>& records)
{
    std::lock_guard lock(mutex);
    images = records;
}

void ImageBuffer::removeUnused(const std::set<int>& used)
{
    std::lock_guard lock(mutex);
    std::erase_if(images, [&used](const Image& i) { return !used.contains(i.id); });
}

std::size_t ImageBuffer::size() const
{
    std::lock_guard lock(mutex);
    return images.size();
}

int ImageBuffer::findByFileName(const fs::path& path) const
{
    const std::string name = path.filename().string();
    for (const Image& image : images) {
        if (image.path.filename().string() == name)
            return static_cast<int>(&image - images.data());
    }
    return -1;
}

std::size_t ImageBuffer::indexOf(int id) const
{
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (images[i].id == id)
            return i;
    }
    throw std::out_of_range("vector");
}

int ImageBuffer::freeId() const
{
    int id = 0;
    while (std::any_of(images.begin(), images.end(), [id](const Image& i) { return i.id == id; }))
        ++id;
    return id;
}

int ImageBuffer::addRecord(const fs::path& path, const SurfaceRef& surface, const ImageKey& key)
{
    Image image;
    image.id = freeId();
    image.path = path;
    image.surface = surface;
    image.key = key;
    images.push_back(image);
    return image.id;
}

} // namespace ks
