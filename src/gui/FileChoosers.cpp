#include "gui/FileChoosers.h"

#include "core/CursorState.h"

#include "fw/Dialogs.h"

namespace ks::utils {

namespace fs = std::filesystem;

namespace {

// Every native chooser opens through here: it needs the system pointer, not the one the
// application draws.
template <typename Dialog>
fs::path runChooser(Dialog dialog)
{
    showSystemPointer();
    return dialog();
}

} // namespace

fs::path getSaveFilePath(const fs::path& initialPath, const std::vector<std::string>& extensions)
{
    return runChooser([&] { return fw::dialogs::saveFile(initialPath, extensions); });
}

fs::path getOpenFilePath(const fs::path& initialPath, const std::vector<std::string>& extensions,
                         const std::string& title)
{
    return runChooser([&] { return fw::dialogs::openFile(initialPath, extensions, title); });
}

fs::path getFolderPath(const fs::path& startFolder, const std::string& title)
{
    return runChooser([&] { return fw::dialogs::chooseFolder(startFolder, title); });
}

} // namespace ks::utils
