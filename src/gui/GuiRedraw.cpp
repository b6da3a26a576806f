// Whether a frame shows anything new: the frame loop skips drawing when it would not.
#include "gui/Gui.h"

#include "core/ViewState.h"
#include "ui/Menu.h"

namespace ks {

bool Gui::pollRender()
{
    // Every window is asked, no short cut: each keeps its answer for its draw.
    bool changed = false;
    for (auto& window : windows)
        changed = window->pollRender() || changed;
    for (auto& dialog : dialogs)
        if (dialog->isOpen())
            for (auto& window : dialog->windows)
                changed = window->pollRender() || changed;
    // The open menu and easing panes are drawn straight and change from frame to frame.
    if (Menu::getOpenMenu() || animating)
        return true;
    return changed || !(screenState() == drawnScreen);
}

Gui::ScreenState Gui::screenState() const
{
    ScreenState state;
    for (const auto& dialog : dialogs)
        if (dialog->isOpen())
            state.openDialogs.push_back(dialog.get());
    state.statusText = statusMessageBar.visibleText();
    // The time ruler's overlay: the playback cursor and the markers.
    state.playing = isPlaying;
    state.deviceSync = isDeviceSync;
    state.time = currentTime;
    state.visibleStart = visibleStartTime;
    state.visibleEnd = visibleEndTime;
    state.markersShown = showMarkers;
    state.markerCount = timeMarkers.size();
    return state;
}

} // namespace ks
