/*
 * Builds the self-contained show that an upload carries. The type of the cache decides the form: a
 * Zpoi2Cache becomes a describer with its pictures, any other cache becomes text with its sizes.
 */
#include "comm/zpoi/ZpoiShowData.h"

#include "formats/DataCache.h"

#include <set>

namespace ks {

ZpoiShowData ZpoiShowData::deepCopy() const
{
    ZpoiShowData copy = *this;
    // The struct copy above still points at the same pictures, so each is replaced by its own
    // duplicate; null entries stay null. Copies of the describer go on sharing the cache it
    // captured.
    for (auto& picture : copy.pictures)
        if (picture)
            picture = std::make_shared<ZpoiPicture>(*picture);
    return copy;
}

ZpoiShowData ZpoiShowData::fromCaches(const std::shared_ptr<DataCache>& data,
                                      const std::shared_ptr<Zpoi2imageCache>& pictures)
{
    ZpoiShowData show;
    // Until the generator is done its worker may still be writing the cache.
    if (!data || !data->done)
        return show;

    auto description = std::dynamic_pointer_cast<Zpoi2Cache>(data);
    if (!description) {
        show.zpoiText = data->getZpoiData();
        show.pageCount = data->getPageCount();
        show.blockPages = data->getBlockPages();
        return show;
    }

    const std::set<ImageKey> keys = description->pictureKeys();
    std::set<ImageKey> found;
    // The insert lets only the first image of a key through. If the show names A and B and the
    // cache holds B, A, B, C, the result is B, A.
    if (pictures)
        for (const Zpoi2imageRef& image : pictures->getImages())
            if (image && keys.count(image->pictureKey) && found.insert(image->pictureKey).second)
                show.pictures.push_back(std::make_shared<ZpoiPicture>(
                    ZpoiPicture{image->pictureKey, image->text, image->name}));
    if (found.size() != keys.size())
        return {};

    // The upload thread describes the show from a copy of its own.
    auto copy = std::make_shared<Zpoi2Cache>(description->segment, description->listIndex);
    copy->setShow(description->getShowLength(), description->isRepeat());
    for (const Zpoi2Picture& picture : description->getPictures())
        copy->addPicture(picture);
    // The uids are supplied only when the describer is called. Capturing the shared pointer keeps
    // the copied cache alive until then.
    show.describe = [copy](const std::map<ImageKey, uint32_t>& uids) { return copy->getShowJson(uids).serialize(); };
    return show;
}

} // namespace ks
