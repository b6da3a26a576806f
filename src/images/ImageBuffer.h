#pragma once
// The show's store of pictures: each picture once, under a small id, with its decoded pixels, its
// content key, its copy in the "images" folder of this run's temporary folder and, once asked
// for, its texture. Image elements refer to pictures by id. The decoded pixels have a total
// budget: a picture loaded past it is held as the placeholder (its file stays as it is).
#include "images/ImageKey.h"

#include "fw/Surface.h"
#include "fw/Texture.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace ks {

// One stored picture. Copies share the pixels and the texture.
struct Image {
    int32_t id = 0;
    // The picture's file in the images folder; may name a missing file.
    std::filesystem::path path;
    // Alpha premultiplied when the picture has alpha.
    SurfaceRef surface;
    ImageKey key;
    gl::TextureRef texture;
    // The placeholder stands in for a picture whose file was missing or unreadable, or that did
    // not fit the store's budget: it is drawn, and `path` keeps the picture's name, but its
    // pixels are never saved as that picture.
    bool placeholder = false;
    // Standing in for a picture past the budget; its file is whole.
    bool overBudget = false;

    // Made on first request, 200 to 1000 pixels high and at most maxTextureSize wide, repeating
    // in both directions. Main thread (GL).
    gl::TextureRef getTexture();
};

class ImageBuffer {
public:
    struct Options {
        // Bytes of decoded pixels the store holds at most.
        std::size_t memoryBudget = std::size_t(1) << 30;
        // Tests: runs on the decoding thread before each picture of loadImgs.
        std::function<void(const std::filesystem::path&)> beforeDecode;
    };

    ImageBuffer();
    explicit ImageBuffer(Options options);
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    // Registers the picture and copies its file into the images folder under its own name or the
    // next free numbered variant; the same picture under the same name gives the id it already
    // has. A source without a file name ("", ".", "..") is refused with -1. File-system errors
    // of the copy reach the caller.
    int importImage(const std::filesystem::path& source, const ImageKey& key, const SurfaceRef& surface);
    // Decodes the file and imports it. The "nope.png" picture stands in, marked as a placeholder,
    // when the file is missing or unreadable, or would take the store past its budget.
    int loadImg(const std::filesystem::path& path);
    // Loads the files in order as loadImg does one after another (the same ids, placeholders and
    // budget), decoding several at once on worker threads: up to eight, as many as the memory a
    // decode takes beside its pixels allows (headers say how much). After each load
    // `loaded(index, id)` runs, on one thread at a time; when it returns false the rest is not
    // loaded. A decode that fails still holds its share of the budget while later ones are
    // planned. Something a decode throws (memory for a large picture) is thrown here once no
    // decode runs; the pictures loaded before it stay in the store.
    std::vector<int> loadImgs(const std::vector<std::filesystem::path>& paths,
                              const std::function<bool(std::size_t, int)>& loaded);
    // The record stands in for a missing or unreadable picture, or one past the budget; false
    // for an id the store lacks.
    bool isPlaceholder(int id) const;
    // The record stands in for a picture that did not fit the budget (its file is whole).
    bool isOverBudget(int id) const;
    // Bytes of the decoded pictures the store holds, each shared surface once.
    std::size_t heldBytes() const;
    // The file a copy of the picture is made from: the record's file, or the placeholder
    // picture for an id the store lacks.
    std::filesystem::path getFileToSave(int id) const;
    // Copies that file to `chosen`, the file the user picked, and asks the library to read its
    // folder again. An empty path (a cancelled dialog) or a failed copy is logged. Main thread.
    void saveImageById(int id, const std::filesystem::path& chosen);

    // These throw std::out_of_range ("vector") for an id the store does not hold.
    gl::TextureRef getTexture(int id);
    SurfaceRef getSurface(int id);
    std::filesystem::path getImagePath(int id);

    void clear();
    // Replaces the other store's records with copies of this store's (and the reverse); pixels
    // and textures are shared. Only this store is locked: the other belongs to the caller.
    void copyTo(ImageBuffer& other) const;
    void copyFrom(const ImageBuffer& other);
    // Copies of the records (pixels and textures shared), and their replacement by such copies:
    // what an undo step keeps of the store.
    std::vector<Image> getRecords() const;
    void setRecords(const std::vector<Image>& records);
    // Drops every record whose id is not in `used`.
    void removeUnused(const std::set<int>& used);

    std::size_t size() const;

    // The application's "nope.png" picture, shown for pictures that are missing or unreadable;
    // one surface, shared.
    static SurfaceRef loadPlaceholder();

private:
    // A file decoded for the store; made on any thread.
    struct Decoded {
        bool exists = false;
        SurfaceRef surface;
        ImageKey key;
        // The header named more pixels than the cap, within the decoder's own limit: too large
        // only for the room the budget left.
        bool pastCap = false;
    };
    static Decoded decode(const std::filesystem::path& path, std::size_t capPixels);
    // The cap of pixels for a decode of `path` while `reserved` bytes of the budget are taken.
    std::size_t capFor(const std::filesystem::path& path, std::size_t reserved) const;
    // The rest of a load once decoded: the budget, the placeholder, the record.
    int admit(const std::filesystem::path& path, Decoded decoded);
    // The file's name in the images folder.
    static std::filesystem::path storedName(const std::filesystem::path& path);

    int findByFileName(const std::filesystem::path& path) const;
    std::size_t heldBytesLocked() const;
    // Index of the record with the id; throws std::out_of_range ("vector").
    std::size_t indexOf(int id) const;
    int freeId() const;
    int addRecord(const std::filesystem::path& path, const SurfaceRef& surface, const ImageKey& key);

    Options options;
    std::vector<Image> images;
    mutable std::mutex mutex;
};

} // namespace ks
