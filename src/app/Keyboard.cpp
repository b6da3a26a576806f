/*
 * Turns key-down events into posted action ids and calls on shared callback queues. The setup step
 * fills two tables, one pairing shortcuts with action ids and one pairing them with callbacks; the
 * key handler goes through both for an event and then treats a few fixed keys itself. The lookup
 * by event reads the action table alone and posts nothing. Setup has to run first, or only the
 * fixed keys respond.
 */
#include "app/Keyboard.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/ViewState.h"
#include "fw/Log.h"

namespace ks {
namespace {

namespace a = action;

KeyShortcut code(uint32_t modifiers, int32_t key) { return {modifiers, key, 0}; }
KeyShortcut character(uint32_t modifiers, int32_t key) { return {modifiers, key, 1}; }

} // namespace

// Appends without clearing, so a second call would double the entries and one key press would post
// its action twice.
void Keyboard::setup()
{
    KS_LOG_I("Keyboard shortcuts setup ");
    namespace k = fw::key;
    auto action = [this](KeyShortcut s, int32_t id) { actionShortcuts.push_back({s, id}); };

    action(code(MOD_NONE, k::Escape), a::Escape);
    action(code(MOD_NONE, k::PageUp), a::PageLeft);
    action(code(MOD_NONE, k::PageDown), a::PageRight);
    action(code(MOD_NONE, k::Home), a::GoToShowStart);
    action(code(MOD_NONE, k::End), a::GoToShowEnd);
    action(code(MOD_NONE, k::Delete), a::DeleteElements);
    action(code(MOD_CMD, k::Delete), a::DeleteGroups);
    action(code(MOD_NONE, k::Backspace), a::DeleteElements);
    action(code(MOD_CMD, k::Backspace), a::DeleteGroups);
    action(code(MOD_ALT, k::Up), a::ZoomIn);
    action(code(MOD_ALT, k::Down), a::ZoomOut);
    action(character(MOD_ALT, '?'), a::OpenHelp);
    action(character(MOD_CMD, 'z'), a::Undo);
    action(character(MOD_CMD_SHIFT, 'z'), a::Redo);
    action(character(MOD_CMD, 'y'), a::Redo);
    action(code(MOD_NONE, k::F1), a::OpenHelp);
    action(code(MOD_NONE, 'd'), a::OpenService);
    action(code(MOD_NONE, 'j'), a::OpenLiveControl);
    action(code(MOD_CMD, 'n'), a::NewProject);
    action(code(MOD_CMD, 'o'), a::OpenProject);
    action(code(MOD_CMD, 'i'), a::ImportProject);
    action(code(MOD_CMD, 't'), a::NewTrackGroup);
    action(code(MOD_CMD_SHIFT, 't'), a::NewTrackFromTools);
    action(character(MOD_CMD, 'a'), a::SelectAll);
    action(code(MOD_NONE, 's'), a::StopToShowStart);
    action(code(MOD_CMD, 's'), a::Save);
    action(code(MOD_CMD_SHIFT, 's'), a::SaveAs);
    action(code(MOD_NONE, 'r'), a::PlayWithDevices);
    action(code(MOD_CMD, 'r'), a::ReloadLibrary);
    action(code(MOD_NONE, 'x'), a::SwitchColorEditor);
    action(code(MOD_SHIFT, 'x'), a::SwapColors);
    action(code(MOD_NONE, 'v'), a::ToggleCollapsedView);
    action(code(MOD_SHIFT, 'v'), a::NextTrackView);
    action(code(MOD_NONE, 'h'), a::ToggleMarkers);
    action(code(MOD_NONE, 'u'), a::OpenUpload);
    action(code(MOD_NONE, 'p'), a::NextPreviewMode);

    // The cast is needed because addShortcut deduces its argument types from both the queue and
    // the values: an int here would clash with the queue's double and not compile. Cmd+3 sends
    // 3.0.
    for (int d = 1; d <= 9; ++d)
        addShortcut(code(MOD_CMD, '0' + d), onScaleShortcut, static_cast<double>(d));
    // Relies on the keypad digits having consecutive codes from Kp0, so that Kp0 + 3 sends 3.0
    // too.
    for (int d = 1; d <= 9; ++d)
        addShortcut(code(MOD_CMD, k::Kp0 + d), onScaleShortcut, static_cast<double>(d));
    addShortcut(character(MOD_NONE, '`'), onSelectTrackFilter, -1);
    addShortcut(character(MOD_NONE, 0xA7), onSelectTrackFilter, -1); // section sign
    addShortcut(code(MOD_NONE, '0'), onSelectTrackFilter, -1);
    // Digits become zero-based indices: 1 sends 0 and 9 sends 8, so -1 from the keys above never
    // collides with one.
    for (int d = 1; d <= 9; ++d)
        addShortcut(code(MOD_NONE, '0' + d), onSelectTrackFilter, d - 1);
    addShortcut(character(MOD_NONE, '0'), onSelectTrackFilter, -1);
    for (int d = 1; d <= 9; ++d)
        addShortcut(character(MOD_NONE, '0' + d), onSelectTrackFilter, d - 1);

    action(code(MOD_NONE, 'k'), a::ToggleKeepOrigSize);
    action(code(MOD_NONE, 'l'), a::ToggleKeepOrigSizeCompanion);
    action(code(MOD_NONE, 'c'), a::SplitAtCurrentTime);
    action(code(MOD_NONE, '\\'), a::TogglePreviewAlternate);
    action(code(MOD_NONE, '<'), a::TogglePreviewAlternate);
    action(code(MOD_CMD_ALT_SHIFT, 'p'), a::FitWindow16x9);
}

// An empty result does not mean the key does nothing: callback shortcuts and the fixed keys of
// keyDown are not looked up here. A plain 5, for example, is set up as a callback shortcut that
// sends 4, not as an action.
std::vector<int> Keyboard::actionsFor(const fw::KeyEvent& event) const
{
    std::vector<int> ids;
    for (const auto& entry : actionShortcuts)
        if (entry.shortcut.matches(event))
            ids.push_back(entry.action);
    return ids;
}

void Keyboard::keyDown(fw::KeyEvent& event)
{
    if (event.isHandled())
        return;
    for (const auto& entry : actionShortcuts)
        if (entry.shortcut.matches(event))
            postAction(entry.action);
    KeyShortcut::runMatching(callbackShortcuts, event);

    // Reached even when a table entry matched, so a shortcut added for one of these keys acts in
    // addition to the case here. Modifiers are not checked, apart from Shift with Space.
    switch (event.getCode()) {
    case fw::key::Space:
        if (isPlaying)
            postAction(event.isShiftDown() ? a::StopToShowStart : a::Pause);
        else
            postAction(event.isShiftDown() ? a::PlayFromStart : a::Play);
        break;
    case fw::key::Return: postAction(isPlaying ? a::Stop : a::Play); break;
    case '=': postAction(a::ZoomIn); break;
    case fw::key::KpMinus: postAction(a::ZoomOut); break;
    default: break;
    }
}

} // namespace ks
