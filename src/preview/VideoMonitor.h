#pragma once
// The preview panel's video area: the picture of the open video at the play time, letterboxed,
// or a dark 16:9 placeholder while none is open. Shown exactly while the preview's video switch
// is on. A paused show redraws it only when the player has a new picture. Main thread only.
#include "ui/UiComponent.h"

#include <memory>

namespace ks {

class MediaPlayback;
class PreviewSettings;

class VideoMonitor : public UiComponent {
public:
    // Without media playback no video is ever open.
    VideoMonitor(Rectf& parentRect, Rectf& clipRect, vec2 offset, std::shared_ptr<MediaPlayback> mediaPlayback,
                 std::shared_ptr<PreviewSettings> previewSettings);
    ~VideoMonitor() override;

    void update() override;
    void draw() override;
    // Fills the parent.
    void resize() override;
    bool newRender() override;

    // The 16:9 box centred in `area`: full height when the area is at least that wide, else
    // full width.
    static Rectf placeholderRect(const Rectf& area);

private:
    bool hasVideo() const;

    std::shared_ptr<MediaPlayback> mediaPlayback;
    std::shared_ptr<PreviewSettings> previewSettings;
    bool lastHasVideo = false;
};

} // namespace ks
