#pragma once
// Application assets (shaders, pictures, fonts) are found by file name anywhere under the assets
// folder, so "circle.png" and "drawRealtime.frag" need no sub-folder in the code.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ks::fw {

class AssetLoadExc : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DataSource {
    std::filesystem::path path;
    std::vector<std::uint8_t> bytes;
    std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};
using DataSourceRef = std::shared_ptr<const DataSource>;

// $KS_ASSETS_DIR when set, else the folder the build was configured with.
std::filesystem::path getAssetsRoot();
// Test seam: read assets from another folder (an empty path goes back to the default).
void setAssetsRoot(const std::filesystem::path& root);

// `name` is a file name or a path relative to the assets folder; empty when there is no such asset.
std::filesystem::path getAssetPath(const std::string& name);
// The whole file; throws AssetLoadExc when it is missing or unreadable.
DataSourceRef loadAsset(const std::string& name);
DataSourceRef loadFile(const std::filesystem::path& file);

} // namespace ks::fw
