#pragma once
// Switches for developers and support work, read once at start-up from the optional
// "developer.cfg" in the application data folder. All are off for users; nothing writes the file.
#include <filesystem>

namespace ks {

class Developer {
public:
    // Reads "developer.cfg" from the application data folder; a missing file leaves every switch off.
    static void loadDeveloperConfig();
    // The same from an explicit file.
    static void loadDeveloperConfig(const std::filesystem::path& file);

    static bool debugExport;
    static bool advancedRqConfig;
    static bool configShowParams;
    static bool firmwareFromFile;
    static bool debugDisplayFps;
    static bool debugZpoiOutput;
    static bool serialSniffer;
    static bool enableRqLightUpdate;
    static bool remoteProFilesystem;
    static bool upfwIntroDontShow;
};

} // namespace ks
