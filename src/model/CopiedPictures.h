#pragma once
// The pictures of copied image elements, held apart from the image store they came from: the
// store's records (pixels shared) and the bytes of their files, read when they were copied. An
// open or a new show empties the store and the run's images folder, and an undo may drop a
// record; a paste then brings the pictures back into the show's store, so that every pasted
// element shows, saves and reopens with its own picture. Main thread.
#include "images/ImageBuffer.h"
#include "model/ElementList.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class CopiedPictures {
public:
    // Keeps the pictures the image elements of `entries` show, as `store` holds them now.
    void capture(const ImageBuffer& store, const std::vector<utils::TrackElements>& entries);
    void clear() { pictures.clear(); }

    // Makes the pictures of the image elements in `entries` part of `store`: a picture the store
    // holds under the same id with the same content stays as it is; any other is added to the
    // store from the kept copy and its elements are bound to the id it gets there. Elements
    // whose picture cannot be brought (it was missing where it was copied) are taken out of the
    // entries, never left to name a picture the show does not hold. Returns how many were.
    std::size_t bringInto(ImageBuffer& store, std::vector<utils::TrackElements>& entries);

private:
    struct Picture {
        Image record;
        // The file's bytes; null when it could not be read.
        std::shared_ptr<const std::string> bytes;
    };
    // The id this picture has in `store`, adding it when needed; -1 when it cannot be added.
    int32_t idIn(ImageBuffer& store, const std::vector<Image>& held, const Picture& picture);

    std::map<int32_t, Picture> pictures;
};

} // namespace ks
