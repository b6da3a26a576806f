// Reading and writing a favourites list as a ".ksc" file.
#include "ui/FavoriteColors.h"

#include "core/StatusMessages.h"
#include "core/ViewState.h"

#include "fw/Log.h"
#include "fw/SafeFile.h"

#include <fstream>
#include <sstream>

namespace ks {

namespace fs = std::filesystem;

bool FavoriteColors::importFile(const fs::path& file, bool wau)
{
    // Parsed in full before the list is touched: its defaults come back only for a good file.
    fw::JsonTree tree;
    try {
        std::ifstream in(file, std::ios::binary);
        // Open and read failures are thrown as parse errors so that the handler below reports them
        // in the same way as bad JSON.
        if (!in)
            throw fw::JsonTree::ExcParse("cannot open the file");
        std::ostringstream text;
        text << in.rdbuf();
        if (in.bad())
            throw fw::JsonTree::ExcParse("cannot read the file");
        tree = fw::JsonTree::parse(text.str());
        if (!tree.isObject())
            throw fw::JsonTree::ExcParse("not a JSON object");
    } catch (const std::exception& e) {
        KS_LOG_E("Favorite colors not loaded from " << file.string() << ": " << e.what());
        pushStatusMessage("Could not read favorite colors from " + file.filename().string(), false);
        return false;
    }
    // An object without this list's key still counts as a good file and puts the list at its
    // defaults. That includes a file exported from the other list.
    if (wau)
        loadJson(tree, wauKey, wauColors, defaultWauColors);
    else
        loadJson(tree, key, colors, defaultColors);
    return true;
}

bool FavoriteColors::exportFile(fs::path file, bool wau)
{
    // Replaces just the last extension: "set.txt" becomes "set.ksc", and a bare "set" gains one.
    file.replace_extension("ksc");
    fw::JsonTree tree = fw::JsonTree::makeObject();
    fw::JsonTree list = wau ? saveJson(wauKey, wauColors, defaultWauColors) : saveJson(key, colors, defaultColors);
    // A list with nothing to store is written as an object without the key, which importFile
    // accepts and reads as the defaults.
    if (list.hasChildren())
        tree.addChild(list);
    if (!fw::writeFileSafely(file, tree.serialize())) {
        KS_LOG_E("Favorite colors not saved to " << file.string());
        pushStatusMessage("Could not save favorite colors to " + file.filename().string(), false);
        return false;
    }
    // The next save dialog starts in this folder; a failed write leaves the earlier one in place.
    saveProjectDir = file.parent_path();
    return true;
}

} // namespace ks
