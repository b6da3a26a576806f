#pragma once
// Points the asset lookup at a folder of the test's own for as long as it lives, then back at the
// application's assets.
#include "fw/Assets.h"

#include <filesystem>

namespace ks::test {

class ScopedAssetsRoot {
public:
    explicit ScopedAssetsRoot(const std::filesystem::path& root) { fw::setAssetsRoot(root); }
    ~ScopedAssetsRoot() { fw::setAssetsRoot({}); }
    ScopedAssetsRoot(const ScopedAssetsRoot&) = delete;
    ScopedAssetsRoot& operator=(const ScopedAssetsRoot&) = delete;
};

} // namespace ks::test
