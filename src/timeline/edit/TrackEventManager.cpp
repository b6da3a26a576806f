/*
 * Supplies the default reactions of a timeline input handler. The mouse, wheel, key-up, overlay
 * and update hooks do nothing, so a derived manager overrides just those its gesture needs. Key
 * presses are the exception: they run the registered shortcuts and then offer Escape to the
 * virtual cancelOperation, which is how a derived class gets its gesture abandoned.
 */
#include "timeline/edit/TrackEventManager.h"

#include "model/TrackList.h"

#include <utility>

namespace ks {

TrackEventManager::TrackEventManager(std::shared_ptr<TrackList> trackList_) : trackList(std::move(trackList_)) {}

TrackEventManager::~TrackEventManager() = default;

bool TrackEventManager::isEnabled()
{
    return enabled;
}

void TrackEventManager::setEnabled(bool value)
{
    enabled = value;
}

void TrackEventManager::mouseDown(fw::MouseEvent&) {}
void TrackEventManager::mouseUp(fw::MouseEvent&) {}
void TrackEventManager::mouseMove(fw::MouseEvent&) {}
void TrackEventManager::mouseDrag(fw::MouseEvent&) {}
void TrackEventManager::mouseDoubleClick(fw::MouseEvent&) {}
void TrackEventManager::mouseWheel(fw::MouseEvent&) {}

void TrackEventManager::keyDown(fw::KeyEvent& event)
{
    if (event.isHandled())
        return;
    KeyShortcut::runMatching(keyShortcuts, event);
    // The key is tested first, so cancelOperation, which has side effects, runs for Escape alone.
    // An Escape that cancelled nothing stays unhandled.
    if (event.getCode() == fw::key::Escape && cancelOperation())
        event.setHandled();
}

void TrackEventManager::keyUp(fw::KeyEvent&) {}
void TrackEventManager::drawOverlay() {}
void TrackEventManager::update() {}

bool TrackEventManager::cancelOperation()
{
    return false;
}

void TrackEventManager::addKeyShortcut(KeyShortcut shortcut, std::function<void()> action)
{
    // Appended without looking for an equal shortcut, so a second action under the same keys does
    // not replace the first.
    keyShortcuts.push_back(CallbackShortcut{shortcut, std::move(action)});
}

} // namespace ks
