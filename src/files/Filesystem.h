#pragma once
// Names and prepares the folders the application works in. It holds no data of its own: the
// paths are process-wide values (app/ViewState.h). A member of the application object, made
// first and destroyed last, so its destructor writes the last line of every clean run.
#include <filesystem>

namespace ks {

class Filesystem {
public:
    // Sets `appDataDir`: $XDG_DATA_HOME/KsChoreon3, or ~/.local/share/KsChoreon3.
    Filesystem();
    ~Filesystem();
    Filesystem(const Filesystem&) = delete;
    Filesystem& operator=(const Filesystem&) = delete;

    // Creates the application data folder, this run's temporary folder, the pavira cache and
    // the default library when missing, and gives the folders their defaults.
    void createDirectories();
    // Empties and recreates this run's temporary folder with its "images" folder, where the
    // image store keeps the project's pictures.
    void setDirectories();

    // The user's home folder ($HOME, else the password database).
    static std::filesystem::path homeDir();
};

} // namespace ks
