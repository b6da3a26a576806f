#pragma once
// A data folder with its firmware library for remotes on simulated ports. The data folder
// (`appDataDir`, HOME and XDG_DATA_HOME) and the asset root are process-wide, so this is made on
// the test's own thread. The cases of a fault table run side by side: they share the test's
// library and never set any of it themselves (a path assigned from two threads at once is freed
// twice).
#include "comm/FirmwareConfig.h"
#include "core/ViewState.h"
#include "support/ScopedAssetsRoot.h"
#include "support/TempDataDir.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace ks::test {

class PropLibrary {
public:
    PropLibrary()
    {
        appDataDir = data.appData();
        firmware = std::make_shared<FirmwareConfig>();
    }

    // Written before the cases start: every lookup lists the folder anew.
    void addFile(const std::string& name, const std::string& content)
    {
        std::filesystem::create_directories(data.appData() / "firmware");
        std::ofstream(data.appData() / "firmware" / name, std::ios::binary) << content;
    }

    TempDataDir data;
    // Only the test's images, none of the shipped ones.
    ScopedAssetsRoot noAssets{data.root() / "no-assets"};
    std::shared_ptr<FirmwareConfig> firmware;
};

} // namespace ks::test
