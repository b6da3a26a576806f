// The favourites' right-click menu and its file commands, apart from the store so that the
// settings and project readers need none of the menu code.
#include "ui/FavoriteColors.h"
#include "ui/Menu.h"

#include "core/CursorState.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"

#include "fw/Dialogs.h"
#include "fw/Log.h"
#include "fw/SafeFile.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace ks {

namespace fs = std::filesystem;

void FavoriteColors::showRightClickMenu(fw::MouseEvent& event, std::function<void()> onUpdate,
                                        std::function<void()> onErase, bool wau)
{
    auto menu = Menu::create();
    menu->addItem("Update", std::move(onUpdate));
    menu->addItem("Erase", std::move(onErase));
    menu->addSeparator();
    menu->addItem("Load...", [wau] { get()->importList(wau); });
    menu->addItem("Save...", [wau] { get()->exportList(wau); });
    menu->addSeparator();
    menu->addItem("Reset", [wau] { get()->reset(wau); });
    menu->open(vec2(event.getPos()));
    event.setHandled();
}

void FavoriteColors::importList(bool wau)
{
    // The native dialog needs the system pointer, not the one the application draws.
    cursorType = -1;
    const fs::path file = fw::dialogs::openFile(openProjectDir, {"ksc"});
    if (file.empty() || !file.has_extension()) {
        pushStatusMessage("Invalid file path.", false);
        return;
    }
    std::error_code ec;
    if (!fs::exists(file, ec))
        return;
    importFile(file, wau);
}

bool FavoriteColors::importFile(const fs::path& file, bool wau)
{
    // Parsed in full before the list is touched: its defaults come back only for a good file.
    fw::JsonTree tree;
    try {
        std::ifstream in(file, std::ios::binary);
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
    if (wau)
        loadJson(tree, wauKey, wauColors, defaultWauColors);
    else
        loadJson(tree, key, colors, defaultColors);
    return true;
}

void FavoriteColors::exportList(bool wau)
{
    cursorType = -1;
    const fs::path file = fw::dialogs::saveFile(saveProjectDir, {"ksc"});
    if (file.empty()) {
        pushStatusMessage("Canceled", false);
        return;
    }
    exportFile(file, wau);
}

bool FavoriteColors::exportFile(fs::path file, bool wau)
{
    file.replace_extension("ksc");
    fw::JsonTree tree = fw::JsonTree::makeObject();
    fw::JsonTree list = wau ? saveJson(wauKey, wauColors, defaultWauColors) : saveJson(key, colors, defaultColors);
    if (list.hasChildren())
        tree.addChild(list);
    if (!fw::writeFileSafely(file, tree.serialize())) {
        KS_LOG_E("Favorite colors not saved to " << file.string());
        pushStatusMessage("Could not save favorite colors to " + file.filename().string(), false);
        return false;
    }
    saveProjectDir = file.parent_path();
    return true;
}

} // namespace ks
