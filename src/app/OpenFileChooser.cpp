/*
 * Resets the cursor, then hands back the open-file dialog's path unchanged.
 */
#include "app/OpenFileChooser.h"

#include "app/Cursor.h"

#include "fw/Dialogs.h"

namespace ks::utils {

std::filesystem::path getOpenFilePath(const std::filesystem::path& initialPath,
                                      const std::vector<std::string>& extensions)
{
    // Comes first, as the dialog call returns only with its result.
    Cursor::reset();
    return fw::dialogs::openFile(initialPath, extensions);
}

} // namespace ks::utils
