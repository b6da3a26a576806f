/*
 * Builds three tab buttons from one shared format and turns the actions they post into page
 * requests. Buttons and update never call each other: the action waits in between, and update has
 * to run for a click to take effect.
 */
#include "library/LibraryTools.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/SettingsValues.h"
#include "ui/WindowSwitch.h"

#include <memory>

namespace ks {

LibraryTools::LibraryTools(Rectf& bounds, Rectf& visibleRect) : Content(bounds, visibleRect)
{
    background = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    Button::Format format;
    format.setAlign(0)
        .setVerticalAlign(0)
        .setTextAlign(2)
        .setFontSize(13.0f)
        .setColor(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .setColorPressed(ColorA(0.0f, 0.4765f, 0.7968f, 1.0f))
        .setColorHover(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f))
        .setColorText(ColorA(1.0f, 1.0f, 1.0f, 1.0f))
        .setSize(vec2(60.0f, 20.0f))
        .setImagePadding(vec2(0.0f, 0.0f))
        .setDrawBackground(true);
    struct Tab {
        const char* caption;
        const char* tooltip;
        int action;
        float x;
    };
    // Tabs are 60 wide, so steps of 70 leave gaps of 10. A tab's place in this table must match
    // the page number that update sends for its action.
    const Tab tabs[] = {{"Images", "Image library", action::LibraryPage0, 10.0f},
                        {"Colors", "Solid color effects", action::LibraryPage1, 80.0f},
                        {".PAVIRA", "Online pattern library", action::LibraryPage2, 150.0f}};
    for (int index = 0; index < 3; ++index) {
        const Tab& tab = tabs[index];
        Button::Format f = format;
        f.setText(tab.caption).setTooltip(tab.tooltip);
        components.push_back(std::make_shared<WindowSwitch>(contentRect, viewRect, tab.action, index, libraryContent,
                                                            vec2(tab.x, 0.0f), f));
    }
}

LibraryTools::~LibraryTools() = default;

void LibraryTools::update()
{
    // The three tests are independent, so several waiting actions are all taken in one frame. With
    // pages 2 and 0 both waiting, the listener hears 2 and then 0.
    if (takeAction(action::LibraryPage2))
        onLibraryPageSelected.call(2);
    if (takeAction(action::LibraryPage0))
        onLibraryPageSelected.call(0);
    if (takeAction(action::LibraryPage1))
        onLibraryPageSelected.call(1);
}

} // namespace ks
