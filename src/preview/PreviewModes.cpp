/*
 * Switches the preview between its four modes, numbered 0 to 3, and keeps the controls and the
 * selection timer in step. The mode lives in previewSettings: setMode writes it, the action
 * methods turn pending actions into calls, and the update methods derive visibility and timer
 * state from it. Warp editing borrows mode 0; the earlier mode and play state wait in savedMode
 * and savedPlay until endWarpEdit restores both, or a switch to another mode restores play alone.
 */
#include "preview/Preview.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "elements/ImgElement.h"
#include "model/TrackList.h"
#include "preview/AnimatedMonitor.h"
#include "preview/CustomMonitor.h"
#include "preview/StaticMonitor.h"
#include "props/PreviewSettings.h"
#include "timeline/edit/SelectionTimer.h"
#include "ui/CheckBox.h"
#include "ui/ImgButton.h"
#include "ui/SimpleText.h"
#include "ui/TextArrayNumeric.h"

#include <cstdio>

namespace ks {

namespace {

const ColorA kGrey(0.442f, 0.442f, 0.458f, 1.0f);
const ColorA kBlue(0.0f, 0.4765f, 0.7968f, 1.0f);
const ColorA kWhite(1.0f, 1.0f, 1.0f, 1.0f);

void setShown(const std::vector<UiComponentRef>& group, bool shown)
{
    for (const auto& c : group) {
        if (shown)
            c->show();
        else
            c->hide();
    }
}

void setShown(UiComponent& c, bool shown)
{
    if (shown)
        c.show();
    else
        c.hide();
}

} // namespace

void Preview::setMode(int mode)
{
    previewSettings->previewMode = mode;
    appliedMode = mode;
    setShown(dynamicGroup, mode == 0);
    setShown(staticGroup, mode == 1);
    if (mode != 0 && previewSettings->warpEditing) {
        // Leaving the animated prop ends warp editing; the new mode stays.
        previewSettings->warpEditing = false;
        previewSettings->previewPlay = savedPlay;
        showWarpTools(false);
        animatedMonitor->warpUi->resetZoom();
    }
}

void Preview::showWarpTools(bool shown)
{
    setShown(warpTools, shown);
    setShown(warpBackdrops, shown);
}

void Preview::onImageWarpChanged()
{
    const auto image = std::dynamic_pointer_cast<ImgElement>(trackList->getMainElement());
    if (!image || !image->curvature.warp)
        return;
    // Saved at the first change of an edit. Later changes arrive with mode 0 and play off, and
    // saving those would lose what endWarpEdit has to restore.
    if (!previewSettings->warpEditing) {
        savedMode = previewSettings->previewMode;
        savedPlay = previewSettings->previewPlay;
        showWarpTools(true);
    }
    if (previewSettings->previewMode != 0)
        setMode(0);
    previewSettings->previewPlay = false;
    previewSettings->warpEditing = true;
    refresh();
}

void Preview::endWarpEdit()
{
    // Cleared before setMode, which would otherwise take a saved mode other than 0 as leaving the
    // edit and undo the editing state there as well.
    previewSettings->warpEditing = false;
    if (savedMode != previewSettings->previewMode)
        setMode(savedMode);
    previewSettings->previewPlay = savedPlay;
    showWarpTools(false);
    animatedMonitor->warpUi->resetZoom();
    refresh();
}

// Remembers mode and play and goes to mode 0, but leaves warpEditing to onImageWarpChanged. As
// long as that flag is off, applyMode can still return to savedMode.
void Preview::beginWarpEdit()
{
    if (previewSettings->warpEditing)
        return;
    savedMode = previewSettings->previewMode;
    savedPlay = previewSettings->previewPlay;
    setMode(0);
    refresh();
}

void Preview::applyMode()
{
    if (previewSettings->warpEditing)
        return;
    if (savedMode != previewSettings->previewMode)
        setMode(savedMode);
    refresh();
}

void Preview::updateSelectionTimer()
{
    const int mode = previewSettings->previewMode;
    // Mode 1 keeps the timer active even with play off, mode 2 keeps it inactive even with play
    // on, and modes 0 and 3 follow previewPlay.
    SelectionTimer::get()->active = mode != 2 && (previewSettings->previewPlay || mode == 1);
}

void Preview::takeModeActions()
{
    // Read afresh at each check, because an earlier action may have changed the mode. With
    // PreviewMode1 and PreviewMode0 both waiting in mode 0, the first moves to 1 and the second
    // back to 0, without toggling play.
    auto mode = [this] { return previewSettings->previewMode; };
    if (takeAction(action::PreviewMode1))
        setMode(1);
    if (takeAction(action::PreviewMode0)) {
        if (mode() == 0)
            previewSettings->previewPlay = !previewSettings->previewPlay;
        else
            setMode(0);
    }
    // takeAction stands first in the condition, so it is called in every mode, although play
    // toggles in modes 0 and 3 alone.
    if (takeAction(action::TogglePreviewAlternate) && (mode() == 0 || mode() == 3))
        previewSettings->previewPlay = !previewSettings->previewPlay;
    if (takeAction(action::PreviewMode2))
        setMode(2);
    if (takeAction(action::PreviewMode3))
        setMode(3);
    if (takeAction(action::NextPreviewMode))
        setMode((mode() + 1) % 4);
    if (takeAction(action::PreviewMode3Action) && mode() == 3)
        fitCustomLayout();
}

void Preview::updateModeControls()
{
    const int mode = previewSettings->previewMode;
    const int kind = trackList->getSelectedDeviceConfig().getVisualization();
    if (mode == 0) {
        updateRpmControls();
        setShown(*flipBuugengBox, kind == 3);
    }
    // In modes 2 and 3 the flip boxes stay as setMode left them, hidden with their groups.
    if (mode == 0 || mode == 1)
        setShown(*flipClubBox, kind == 4);
    if (mode != 0) {
        rpmField->hide();
        stabilizedText->hide();
        defaultRpmButton->hide();
    }
}

void Preview::updateRpmControls()
{
    const RotationSource& source = animatedMonitor->rotationSource;
    const float standard = PreviewSettings::getDefaultRpm(trackList->getSelectedDeviceConfig());
    const float current = source.getRpm();
    const bool equal = current == standard;
    // mRpm and the field are refreshed when one of these states changes, not when the speed merely
    // moves between two non-default values. An edit from 180 to 190 with a default of 200 is such
    // a case, and there mRpm already holds the typed value.
    if (source.localSpeed != shownRotation.localSpeed || source.stabilized != shownRotation.stabilized ||
        source.visualization != shownRotation.visualization || source.element != shownRotation.element ||
        equal != rpmAtDefault) {
        mRpm = current;
        ColorA colour = kGrey;
        std::string tooltip = "Rotations per minute (Global)";
        // Blue marks a local speed whatever its value, white a global speed off the default, grey
        // a global speed at the default.
        if (source.localSpeed) {
            colour = kBlue;
            tooltip = "Rotations per minute (Local)";
        } else if (!equal) {
            colour = kWhite;
        }
        if (rpmField->format.colorText != colour || rpmField->format.colorLabel != colour) {
            rpmField->format.colorText = colour;
            rpmField->format.colorTextFocused = colour;
            rpmField->format.colorLabel = colour;
            rpmField->dirty = true;
        }
        char text[32];
        std::snprintf(text, sizeof text, "%f", static_cast<double>(standard));
        rpmField->setDefaultText(text);
        rpmField->format.tooltip = tooltip;
        defaultRpmButton->setTextColor(colour);
        shownRotation.localSpeed = source.localSpeed;
        shownRotation.stabilized = source.stabilized;
        shownRotation.visualization = source.visualization;
        shownRotation.element = source.element;
        rpmAtDefault = equal;
    }
    setShown(*rpmField, !source.stabilized);
    setShown(*stabilizedText, source.stabilized);
    setShown(*defaultRpmButton, current != standard);
}

void Preview::takeSelectionActions()
{
    const int mode = previewSettings->previewMode;
    if (takeAction(action::SelectionChanged)) {
        // Mode 3 reports the click for the groups as a whole, the other modes for the selected
        // group, if there is one. The three monitors are told in either case, whatever the mode.
        if (mode == 3)
            SelectionTimer::clickedOnElement(trackList->getGroups());
        else if (const auto group = trackList->getSelectedGroup())
            SelectionTimer::clickedOnElementInGroup(group);
        animatedMonitor->onSelectionLoopStart();
        staticMonitor->selectionLoopStarted();
        customMonitor->onSelectionLoopStart();
    }
    // Checked after the selection change, so when both actions wait, the monitors get the start
    // and then the stop.
    if (takeAction(action::RestartPreviewTimer)) {
        SelectionTimer::get()->running = false;
        animatedMonitor->onSelectionLoopStop();
        staticMonitor->selectionLoopStopped();
        customMonitor->onSelectionLoopStop();
    }
    // Sets the active flag first, so that the timer's own update works with the current mode and
    // play state.
    updateSelectionTimer();
    SelectionTimer::update();
}

void Preview::fitCustomLayout()
{
    customMonitor->ui->fitToView();
}

void Preview::resetCustomLayout()
{
    customMonitor->resetLayout();
}

} // namespace ks
