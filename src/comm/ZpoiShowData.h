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
};

} // namespace ks
