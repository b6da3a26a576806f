#pragma once
// The options pane beside the timeline: one panel per kind (0 the placeholder, 1 to 8 the element
// kinds, 1000 a table-model track group, 1001 a custom-model group, 1002 and 1003 the music and
// the video track), all built once and kept for the application's life. Whoever changes what the
// user looks at posts a kind on onShowOptions; the main window hands it to getOptions, which shows
// that panel at its own scroll position. Main thread only.
#include "ui/Content.h"
#include "ui/ScrollableWindow.h"

#include <map>
#include <memory>

namespace ks {

class MediaPlayback;
class Preview;
class TrackList;

// Shown while nothing with options is selected.
class EmptyOptions : public Content {
public:
    EmptyOptions(Rectf& contentRect, Rectf& windowRect);
    ~EmptyOptions() override;
};

class OptionsWindow : public ScrollableWindow {
public:
    // The kinds that are not element types.
    static constexpr int kindTrack = 1000;
    static constexpr int kindCustomTrack = 1001;
    static constexpr int kindAudioTrack = 1002;
    static constexpr int kindVideoTrack = 1003;

    OptionsWindow(Rectf& rect, std::shared_ptr<TrackList> trackList, std::shared_ptr<Preview> preview,
                  std::shared_ptr<MediaPlayback> mediaPlayback);
    ~OptionsWindow() override;

    // The first panel registered for a kind keeps it.
    void addOptions(int kind, std::shared_ptr<Content> panel);
    // A kind without a panel changes nothing.
    void getOptions(int kind);

    std::shared_ptr<TrackList> mTrackList;
    std::map<int, std::shared_ptr<Content>> mOptions;
};

} // namespace ks
