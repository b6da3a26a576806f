#pragma once
// The toolbar above the timeline: the "New track" drop-down, the current, start and duration time
// fields, the transport buttons, the controls that run the show on the devices (run button,
// memory bank, brightness), sequence repeat, the realtime drawing switch, undo and redo, zoom out
// and in. Most controls work on a process-wide value or post an action when clicked; the toolbar
// itself keeps the start and duration fields in step with the selection, enables the device
// controls only while a connected device can run the show, and opens "New track" on action 40.
// Main thread only.
#include "ui/Content.h"

#include <memory>

namespace ks {

class Dropdown;
class PlayBankButton;
class TextArrayTime;
class TrackList;
template <typename T>
class Combobox;

class TimelineTools : public Content {
public:
    TimelineTools(Rectf& layoutRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList);
    ~TimelineTools() override;

    void update() override;
    void resize() override;

    // Narrower panels are laid out as if this wide; the right group is then clipped.
    static constexpr float minLayoutWidth = 940.0f;

    int startTimeValue = 0;
    int lastSelectionStart = 0;
    int durationValue = 0;
    int lastMainDuration = 0;
    bool devicesConnected = false;
    bool lastDevicesConnected = false;
    std::shared_ptr<PlayBankButton> runShowButton;
    std::shared_ptr<Dropdown> newTrackDropdown;
    std::shared_ptr<Combobox<int>> bankCombobox;
    std::shared_ptr<Combobox<int>> brightnessCombobox;
    std::shared_ptr<TextArrayTime> startTimeField;
    std::shared_ptr<TextArrayTime> durationField;

private:
    void build();

    std::shared_ptr<TrackList> trackList;
    // The redraw listener holds this weakly: the queue outlives the toolbar.
    std::shared_ptr<TimelineTools*> self;
};

} // namespace ks
