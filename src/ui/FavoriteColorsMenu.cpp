// The favourites' right-click menu and the dialogs of its file commands, apart from the store
// so that the settings and project readers need none of the menu code.
#include "ui/FavoriteColors.h"
#include "ui/Menu.h"

#include "core/CursorState.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"

#include "fw/Dialogs.h"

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

} // namespace ks
