/*
 * Carries pictures from a copy to a later paste, even if the store has changed in between.
 * capture() keeps each used record with its file's bytes; bringInto() looks for every picture in
 * the target store, adds the absent ones through a temporary file, and then rewrites the ids in
 * both the entries and the kept pictures. The two stay in step that way, so the same entries can
 * be pasted again.
 */
#include "model/CopiedPictures.h"

#include "core/ViewState.h"
#include "elements/ImgElement.h"

#include "fw/Log.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace ks {
namespace {

// Null means the file could not be read; an empty file gives an empty string instead.
std::shared_ptr<const std::string> readBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return nullptr;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad())
        return nullptr;
    return std::make_shared<const std::string>(std::move(out).str());
}

// A folder of its own under the run's temporary folder, removed with the object.
class PrivateFolder {
public:
    PrivateFolder()
    {
        const fs::path base = globTmpDir.empty() ? fs::temp_directory_path() : globTmpDir;
        std::string pattern = (base / "paste-XXXXXX").string();
        // mkdtemp() writes the final name over the X's in place. On failure the path stays empty,
        // which the user of the folder has to check.
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~PrivateFolder()
    {
        std::error_code ec;
        // The error code keeps a failed removal from throwing out of the destructor.
        if (!path.empty())
            fs::remove_all(path, ec);
    }
    // A copy would remove the same folder a second time, perhaps while the other object still uses
    // it.
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    fs::path path;
};

} // namespace

void CopiedPictures::capture(const ImageBuffer& store, const std::vector<utils::TrackElements>& entries)
{
    // The earlier pictures are set aside so their bytes can be reused; those not copied again are
    // dropped on return.
    std::map<int32_t, Picture> earlier = std::move(pictures);
    pictures.clear();
    const std::set<int32_t> ids = utils::collectImageIds(entries);
    if (ids.empty())
        return;
    for (const Image& record : store.getRecords()) {
        if (!ids.count(record.id))
            continue;
        Picture picture;
        picture.record = record;
        // A file in the images folder never changes: what an earlier copy read of it holds.
        const auto known = earlier.find(record.id);
        if (known != earlier.end() && known->second.bytes && known->second.record.path == record.path &&
            known->second.record.key == record.key)
            picture.bytes = known->second.bytes;
        // The placeholder's file may be the picture past the store's budget, whole.
        else if (!record.placeholder || record.overBudget)
            picture.bytes = readBytes(record.path);
        pictures.emplace(record.id, std::move(picture));
    }
}

// Tries the cheapest match first: the same id with the same content, then the same key under
// another id, and only then a new record made from the bytes.
int32_t CopiedPictures::idIn(ImageBuffer& store, const std::vector<Image>& held, const Picture& picture)
{
    const Image& copied = picture.record;
    // Only file names are compared, since the folder can differ between stores.
    const auto same = std::find_if(held.begin(), held.end(), [&](const Image& r) {
        return r.id == copied.id && r.key == copied.key && r.placeholder == copied.placeholder &&
               r.path.filename() == copied.path.filename();
    });
    if (same != held.end())
        return same->id;
    if (copied.placeholder && !copied.overBudget)
        return -1; // missing where it was copied: there is nothing to bring
    if (!copied.placeholder) {
        const auto alike = std::find_if(held.begin(), held.end(),
                                        [&](const Image& r) { return !r.placeholder && r.key == copied.key; });
        if (alike != held.end())
            return alike->id;
    }
    if (!picture.bytes)
        return -1;
    PrivateFolder folder;
    if (folder.path.empty())
        return -1;
    // The file keeps its own name, because later pastes match by it. The folder goes when this
    // function returns, so the store has to be done with the file by then.
    const fs::path file = folder.path / copied.path.filename();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(picture.bytes->data(), static_cast<std::streamsize>(picture.bytes->size()));
        // Flushing here brings out a write error such as a full disk, and the end of the block
        // closes the file before the store reads it.
        if (!out.flush())
            return -1;
    }
    try {
        // The pixels are the ones copied; one past the budget is read again under it.
        return copied.placeholder ? store.loadImg(file) : store.importImage(file, copied.key, copied.surface);
    } catch (const std::exception& e) {
        KS_LOG_E("Pasted picture not added: " << copied.path.filename().string() << ", what: " << e.what());
        return -1;
    }
}

std::size_t CopiedPictures::bringInto(ImageBuffer& store, std::vector<utils::TrackElements>& entries)
{
    const std::set<int32_t> used = utils::collectImageIds(entries);
    if (used.empty())
        return 0;
    // A copy, because idIn() adds records to the store while this list is still being searched.
    const std::vector<Image> held = store.getRecords();
    // Maps copied ids to ids in this store, with -1 for a picture that cannot be brought. If 7
    // becomes 12, its elements are bound to 12 and the kept picture moves there too.
    std::map<int32_t, int32_t> ids;
    for (const int32_t id : used) {
        const auto it = pictures.find(id);
        ids[id] = it == pictures.end() ? -1 : idIn(store, held, it->second);
    }
    std::size_t left = 0;
    for (auto& [track, list] : entries) {
        const auto before = list.size();
        // Elements of other kinds give a null cast and stay.
        std::erase_if(list, [&](const std::shared_ptr<AbstractElement>& e) {
            const auto* image = dynamic_cast<const ImgElement*>(e.get());
            return image && ids[image->imageId] < 0;
        });
        left += before - list.size();
        for (const auto& e : list)
            if (auto image = std::dynamic_pointer_cast<ImgElement>(e); image && ids[image->imageId] != image->imageId)
                image->setImage(&store, ids[image->imageId]);
    }
    // The kept pictures now go by their ids in this store.
    std::map<int32_t, Picture> moved;
    for (auto& [id, picture] : pictures) {
        // A picture these entries do not use keeps its id.
        const auto it = ids.find(id);
        const int32_t now = it == ids.end() ? id : it->second;
        if (now < 0)
            continue;
        // Takes over the store's own record, so that the next paste finds it by id at once.
        if (now != id)
            for (const Image& r : store.getRecords())
                if (r.id == now)
                    picture.record = r;
        // Two copied pictures with the same key can end at one id; emplace() then keeps the first.
        moved.emplace(now, std::move(picture));
    }
    pictures = std::move(moved);
    return left;
}

} // namespace ks
