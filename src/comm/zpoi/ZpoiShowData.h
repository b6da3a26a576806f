#pragma once
// What a pixel-prop upload carries, copied from the generator's results on the main thread so that
// the upload thread shares nothing with the generator.
#include "images/ImageKey.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class DataCache;
class Zpoi2imageCache;

// One picture file of a second-generation show.
struct ZpoiPicture {
    // File key: the content hash and one id, the file size the prop will report.
    ImageKey key;
    // The bytes of the file (the picture text).
    std::string data;
    std::string name;
};

using ZpoiPictureRef = std::shared_ptr<ZpoiPicture>;

// Show description naming each picture by the uid of its file on the prop (0 when missing from
// the map); a multi-line text ending with a line feed.
using ZpoiShowDescriber = std::function<std::string(const std::map<ImageKey, uint32_t>& uids)>;

struct ZpoiShowData {
    // First generation: the ZPOI show text and its size figure in KiB, plain and counted in
    // 128-page blocks of which 126 carry data.
    std::string zpoiText;
    int pageCount = 0;
    int blockPages = 0;

    // Second generation; an empty describer means the data is not a second-generation show.
    ZpoiShowDescriber describe;
    std::vector<ZpoiPictureRef> pictures;

    // A copy whose pictures are new objects.
    ZpoiShowData deepCopy() const;

    // A copy of the show in a generator's caches: the Zpoi text with its sizes, or the show
    // description with the pictures it names, once each in the picture cache's order. Empty (no
    // text, no describer) when there is no data, its generation has not finished, or the show
    // names a picture the picture cache does not hold: such a show would play wrong.
    static ZpoiShowData fromCaches(const std::shared_ptr<DataCache>& data,
                                   const std::shared_ptr<Zpoi2imageCache>& pictures);
};

} // namespace ks
