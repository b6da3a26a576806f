#pragma once
// The prop preview panel beside the timeline. So far it only takes refresh requests: the option
// panels call refresh after every edit they write into the show, and the status bar after the
// active view changed. The main window makes the one instance and shares it with every panel.
// Main thread only.
#include "ui/Content.h"

#include <memory>

namespace ks {

class TrackList;

class Preview : public Content {
public:
    Preview(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList);
    ~Preview() override;

    // The first selected group drops its merged track and runs its refresh callback; the
    // panel is marked for redraw.
    void refresh();

    std::shared_ptr<TrackList> trackList;
};

} // namespace ks
