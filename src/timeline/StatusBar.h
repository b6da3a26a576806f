#pragma once
// The strip along the bottom of the main window. Left to right, after the 250 points kept for the
// status-message line: the music and video mute toggles, the view drop-down (which named view of
// the show the timeline shows; StatusBarViews.cpp), the proportional-layout indicator, and at the
// right edge (or right after the mode area when the bar is too narrow) the OSC indicator, the
// device indicator, the track and element counts of the current view and the play-range start
// and end fields. Every frame it rebuilds its texts and keeps the start at or before the end.
// It follows the track list's structure changes and the view-select keys (onTrackListChanged,
// onSelectTrackFilter). The device indicator is made by the main window (Options), which knows
// the devices' widget. Main thread only.
#include "model/TrackFilter.h"
#include "ui/Content.h"
#include "ui/UiComponent.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class Dropdown;
class FilterDialog;
class MediaPlayback;
class Menu;
class SimpleText;
class TextArrayTime;
class TrackList;
struct FilterResult;

class StatusBar : public Content {
public:
    // Makes the device indicator in the right-hand area; it places itself there.
    using IndicatorMaker = std::function<std::shared_ptr<UiComponent>(Rectf& area, Rectf& clip)>;

    struct Options {
        // None: the bar shows no device indicator.
        IndicatorMaker makeDeviceIndicator;
        // The media the track toggles show and hide; none leaves them inert.
        std::shared_ptr<MediaPlayback> mediaPlayback;
        // The preview's refresh, run after the active view changed (Preview::refresh).
        std::function<void()> refreshPreview;
    };

    StatusBar(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList, Options options = {});
    ~StatusBar() override;

    // Counts, OSC and proportional texts, the components, then the play-range guard. Takes
    // and drops the progress caption, which nothing here shows.
    void update() override;
    // The four areas from the bar's rectangle and the drop-down's width, then the components.
    void resize() override;

    // ---- views (StatusBarViews.cpp) ----
    // Menu, label and icons of the drop-down from the current views.
    void refreshViewDropdown();
    std::shared_ptr<Menu> createFilterMenu();
    // Null shows the whole show.
    void setActiveFilter(std::shared_ptr<TrackFilter> view);
    void removeActiveFilter();
    // Open the dialogs and return them; null when there is no active view to edit.
    std::shared_ptr<FilterDialog> showNewFilterDialog();
    std::shared_ptr<FilterDialog> showEditFilterDialog(bool duplicate);

    std::shared_ptr<TrackList> trackList;
    std::function<void()> refreshPreview;
    std::shared_ptr<Dropdown> viewDropdown;
    std::shared_ptr<SimpleText> countsText;
    std::shared_ptr<UiComponent> deviceIndicator;
    std::shared_ptr<TextArrayTime> startField;
    std::shared_ptr<TextArrayTime> endField;
    std::string countsString;
    std::string oscString;
    std::string proportionalString;
    float lastDropdownWidth = 0.0f;
    Rectf toggleArea;
    Rectf viewArea;
    Rectf modeArea;
    Rectf infoArea;
    // On while the music and the video track are shown; set every frame from the media.
    bool audioOn = false;
    bool videoOn = false;
    std::shared_ptr<MediaPlayback> mediaPlayback;

private:
    void layoutAreas();
    // A dialog's result: the checked rows' groups still in the show become the target's groups
    // (a new view when target is null, a copy of it when duplicating) and the target is shown.
    void applyViewResult(const std::vector<TrackGroupRef>& rows, const FilterResult& result,
                         const std::shared_ptr<TrackFilter>& target, bool duplicate);
    std::shared_ptr<FilterDialog> makeViewDialog(const std::string& title, const std::string& confirmText,
                                                 const std::vector<TrackGroupRef>& rows,
                                                 const std::vector<bool>& checked,
                                                 const std::shared_ptr<TrackFilter>& target, bool duplicate);

    // Process-wide queues and open dialogs outlive a bar: their callbacks hold only this.
    std::shared_ptr<StatusBar*> self;
};

} // namespace ks
