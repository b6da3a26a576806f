/*
 * Finds asset files below a root folder and reads them whole into memory. A name is first tried as
 * a path under the root, then its last part is looked up in a map built by walking the folder
 * tree. The map and the root override share one mutex. A failed lookup gives an empty path, while
 * loading turns it into an exception.
 */
#include "fw/Assets.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace ks::fw {
namespace {

struct Index {
    // Not recursive: code holding it must not call getAssetsRoot(), which locks it too.
    std::mutex mutex;
    std::filesystem::path override;
    // The root byName was built from; a different current root forces a rebuild.
    std::filesystem::path indexedRoot;
    std::map<std::string, std::filesystem::path> byName;
};

Index& index()
{
    static Index i;
    return i;
}

// Shallowest match wins, then the first in path order, so a name found twice resolves the same
// way on every machine.
void rebuild(Index& ix, const std::filesystem::path& root)
{
    ix.byName.clear();
    ix.indexedRoot = root;
    std::error_code ec;
    std::map<std::string, std::pair<int, std::filesystem::path>> best;
    // With the error code nothing is thrown here: a failed step ends the walk and what was found
    // so far is kept.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::follow_directory_symlink, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const std::string name = it->path().filename().string();
        const int depth = it.depth();
        auto found = best.find(name);
        // A file at depth 1 replaces a namesake at depth 2; at equal depth the smaller path wins.
        if (found == best.end() || depth < found->second.first ||
            (depth == found->second.first && it->path() < found->second.second))
            best[name] = {depth, it->path()};
    }
    for (auto& [name, entry] : best)
        ix.byName[name] = entry.second;
}

} // namespace

std::filesystem::path getAssetsRoot()
{
    {
        std::lock_guard lock(index().mutex);
        if (!index().override.empty())
            return index().override;
    }
    // Comes after the override and before the built-in folder; a variable set to nothing counts as
    // unset.
    if (const char* env = std::getenv("KS_ASSETS_DIR"); env && *env)
        return env;
    return KS_ASSETS_DIR;
}

void setAssetsRoot(const std::filesystem::path& root)
{
    std::lock_guard lock(index().mutex);
    index().override = root;
    index().indexedRoot.clear();
}

std::filesystem::path getAssetPath(const std::string& name)
{
    if (name.empty())
        return {};
    const std::filesystem::path root = getAssetsRoot();
    std::error_code ec;
    const std::filesystem::path direct = root / name;
    if (std::filesystem::is_regular_file(direct, ec))
        return direct;
    Index& ix = index();
    std::lock_guard lock(ix.mutex);
    // Folders in the name are dropped here, so "a/x.png" can resolve to an x.png elsewhere in the
    // tree.
    const std::string file = std::filesystem::path(name).filename().string();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A miss re-reads the folder once: assets may have been added since the last look.
        if (attempt == 1 || ix.indexedRoot != root)
            rebuild(ix, root);
        auto it = ix.byName.find(file);
        // The file may have gone since it was indexed, so a stale entry counts as a miss.
        if (it != ix.byName.end() && std::filesystem::is_regular_file(it->second, ec))
            return it->second;
    }
    return {};
}

DataSourceRef loadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw AssetLoadExc("cannot read " + file.string());
    auto src = std::make_shared<DataSource>();
    src->path = file;
    src->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        throw AssetLoadExc("failed reading " + file.string());
    return src;
}

DataSourceRef loadAsset(const std::string& name)
{
    const std::filesystem::path path = getAssetPath(name);
    if (path.empty())
        throw AssetLoadExc("asset not found: " + name);
    return loadFile(path);
}

} // namespace ks::fw
