#include "images/ImageBuffer.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/ViewState.h"
#include "files/FileUtils.h"
#include "utils/Fbo.h"
#include "utils/Image.h"
#include "utils/RunJobs.h"
#include "utils/SafeGet.h"
#include "utils/Text.h"

#include "fw/Assets.h"
#include "fw/Image.h"
#include "fw/Log.h"

#include <algorithm>
#include <condition_variable>
#include <optional>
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

ImageBuffer::ImageBuffer() : ImageBuffer(Options()) {}

ImageBuffer::ImageBuffer(Options options_) : options(options_) {}

SurfaceRef ImageBuffer::loadPlaceholder()
{
    // Decoded once and shared: a show with many missing pictures holds it once. Surfaces are
    // never written in place.
    static const SurfaceRef placeholder = [] {
        const auto asset = fw::loadAsset("nope.png");
        return std::make_shared<Surface>(fw::loadImage(asset->bytes.data(), asset->bytes.size()));
    }();
    return placeholder;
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

fs::path ImageBuffer::storedName(const fs::path& path)
{
    return globTmpDir / "images" / utils::replaceNonAscii(path.filename(), '_');
}

ImageBuffer::Decoded ImageBuffer::decode(const fs::path& path, std::size_t capPixels)
{
    Decoded d;
    d.exists = fs::exists(path);
    if (!d.exists) {
        KS_LOG_E("Image not found: " << path.string());
        return d;
    }
    try {
        d.surface = std::make_shared<Surface>(fw::loadImage(path, capPixels));
        fw::premultiply(*d.surface);
        d.key.set(*d.surface, d.surface->getWidth(), d.surface->getHeight());
    } catch (const fw::ImageTooLargeException& e) {
        // Within the decoder's own cap it is only too large for the room left.
        d.pastCap = e.pixels <= fw::maxImagePixels;
        if (!d.pastCap)
            KS_LOG_E("Can't load image: " << path.string() << ", exception type: " << utils::demangle(typeid(e).name())
                                          << ", what: " << e.what());
    } catch (const fw::ImageIoException& e) {
        KS_LOG_E("Can't load image: " << path.string() << ", exception type: " << utils::demangle(typeid(e).name())
                                      << ", what: " << e.what());
    }
    return d;
}

std::size_t ImageBuffer::capFor(const fs::path& path, std::size_t reserved) const
{
    bool known = false;
    {
        std::lock_guard lock(mutex);
        known = findByFileName(storedName(path)) >= 0;
    }
    // A decoded pixel takes three bytes or four: the header alone refuses what cannot fit,
    // unless the store may hold the picture already.
    const std::size_t room = options.memoryBudget > reserved ? options.memoryBudget - reserved : 0;
    return known ? fw::maxImagePixels : std::min(fw::maxImagePixels, room / 3);
}

int ImageBuffer::loadImg(const fs::path& path)
{
    return admit(path, decode(path, capFor(path, heldBytes())));
}

int ImageBuffer::admit(const fs::path& path, Decoded decoded)
{
    SurfaceRef surface = std::move(decoded.surface);
    ImageKey key = decoded.key;
    bool pastBudget = decoded.pastCap;
    std::size_t held = 0;
    {
        std::lock_guard lock(mutex);
        held = heldBytesLocked();
        const std::size_t room = options.memoryBudget > held ? options.memoryBudget - held : 0;
        if (surface && surface->getDataSize() > room) {
            // The same picture under the same name takes no more memory.
            const int found = findByFileName(storedName(path));
            pastBudget = found < 0 || !(images[static_cast<std::size_t>(found)].key == key);
        }
    }
    if (pastBudget) {
        KS_LOG_E("Image over the memory budget of " << options.memoryBudget << " bytes (" << held
                                                    << " held): " << path.string());
        surface.reset();
    }
    const bool placeholder = !surface;
    if (placeholder) {
        surface = loadPlaceholder();
        key.set(*surface, surface->getWidth(), surface->getHeight());
    }
    const int id = importImage(path, key, surface);
    if (placeholder && id >= 0) {
        std::lock_guard lock(mutex);
        Image& image = images[indexOf(id)];
        image.placeholder = true;
        image.overBudget = pastBudget;
    }
    return id;
}

std::vector<int> ImageBuffer::loadImgs(const std::vector<fs::path>& paths,
                                       const std::function<bool(std::size_t, int)>& loaded)
{
    // Decoding is most of an open's time. What a decode takes beside the pixels it keeps (the
    // compressed data and the rows before filtering) comes on top of the budget: three quarters
    // of the budget for all decodes running, and always one. Decodes pass that gate in order,
    // so the first one waiting never waits for a later one.
    const std::size_t spare = options.memoryBudget / 4 * 3;
    struct Slot {
        std::size_t cost = 0;
        std::size_t pixelBytes = 0;
        std::size_t cap = 0;
        Decoded decoded;
    };
    std::vector<Slot> slots(paths.size());
    std::mutex gateMutex;
    std::condition_variable_any gateChanged;
    std::size_t gateNext = 0; // the next decode to pass the gate
    std::size_t inFlight = 0; // decodes past the gate, not yet in the store
    std::size_t spent = 0;
    std::size_t ahead = 0; // pixels of those decodes
    auto decodeOne = [&](const utils::Job& job) {
        const fs::path& path = paths[job.index];
        if (options.beforeDecode)
            options.beforeDecode(path);
        std::error_code ec;
        const std::uintmax_t fileSize = fs::file_size(path, ec);
        const std::optional<fw::ImageInfo> info = fw::readImageInfo(path);
        const std::size_t pixelBytes = info ? info->pixelBytes() : 0;
        Slot& slot = slots[job.index];
        slot.cost = (ec ? 0 : static_cast<std::size_t>(fileSize)) + pixelBytes;
        {
            std::unique_lock lock(gateMutex);
            if (!gateChanged.wait(lock, job.stop, [&] {
                    return gateNext == job.index && (inFlight == 0 || spent + slot.cost <= spare);
                }))
                return;
            slot.cap = capFor(path, heldBytes() + ahead);
            const bool fits = info && static_cast<std::size_t>(info->width) * info->height <= slot.cap;
            slot.pixelBytes = fits ? pixelBytes : 0;
            spent += slot.cost;
            ahead += slot.pixelBytes;
            ++inFlight;
            ++gateNext;
        }
        gateChanged.notify_all();
        slot.decoded = decode(path, slot.cap);
    };
    std::vector<int> ids;
    auto admitOne = [&](std::size_t i) {
        Slot& slot = slots[i];
        {
            std::lock_guard lock(gateMutex);
            spent -= slot.cost;
            ahead -= slot.pixelBytes;
            --inFlight;
        }
        gateChanged.notify_all();
        Decoded decoded = std::move(slot.decoded);
        // Planned beside the decodes still running, the cap was tighter than the room left now
        // when one of those did not fit after all: decoded again, as a load on its own would be.
        if (decoded.pastCap) {
            const std::size_t cap = capFor(paths[i], heldBytes());
            if (cap > slot.cap)
                decoded = decode(paths[i], cap);
        }
        const int id = admit(paths[i], std::move(decoded));
        ids.push_back(id);
        return loaded(i, id);
    };
    utils::runJobs(paths.size(), utils::jobWorkers(), decodeOne, admitOne);
    return ids;
}

bool ImageBuffer::isPlaceholder(int id) const
{
    std::lock_guard lock(mutex);
    const auto it = std::find_if(images.begin(), images.end(), [id](const Image& i) { return i.id == id; });
    return it != images.end() && it->placeholder;
}

bool ImageBuffer::isOverBudget(int id) const
{
    std::lock_guard lock(mutex);
    const auto it = std::find_if(images.begin(), images.end(), [id](const Image& i) { return i.id == id; });
    return it != images.end() && it->overBudget;
}

std::size_t ImageBuffer::heldBytes() const
{
    std::lock_guard lock(mutex);
    return heldBytesLocked();
}

std::size_t ImageBuffer::heldBytesLocked() const
{
    std::set<const Surface*> counted;
    std::size_t bytes = 0;
    for (const Image& image : images) {
        if (image.surface && counted.insert(image.surface.get()).second)
            bytes += image.surface->getDataSize();
    }
    return bytes;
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
