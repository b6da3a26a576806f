#pragma once
// The music and the video row under the show's tracks: the row filled in the track colour (grey
// while the player is silent) with the player's waveform across it, a load button while nothing
// is loaded, the player's status text while it loads. A press selects the track's option panel;
// dragging an unlocked track moves the media in time, pressing a locked one moves the playback
// cursor. The timeline window hands each the rectangle of its row. Main thread only.
#include "ui/AssetTexture.h"
#include "ui/Content.h"

#include "fw/Color.h"
#include "fw/Geometry.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class MediaPlayback;
class Waveform;

class MediaTrackContent : public Content {
public:
    // Start folder and extensions in, chosen path out ("" when cancelled).
    using OpenFile =
        std::function<std::filesystem::path(const std::filesystem::path&, const std::vector<std::string>&)>;

    struct Look {
        std::string loadIcon;
        std::string toggleIcon;
        std::string tooltip;
        std::int32_t kind = 0;
        Color background;
        Color waveform;
        Color highlight;
    };

    // `parent` is the scrolled content rectangle (time 0 at its left edge), `row` the row.
    MediaTrackContent(Rectf& parent, Rectf& row, std::shared_ptr<MediaPlayback> media, Waveform* player,
                      const Look& look);
    ~MediaTrackContent() override;

    void update() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void activate() override;
    void draw() override;
    void drawOverlay() override;
    bool newRender() override;
    // Asks for a file and requests its load; a cancelled dialog requests nothing.
    virtual void loadMedia() = 0;

    // The load button at the player's current scale, in window coordinates.
    Rectf getLoadButtonRect() const;
    // The colour the waveform is drawn in now.
    Color getWaveformColour() const;
    // Whether draw() puts the button icon up (and which one) at the current state.
    bool showsButton() const;
    bool showsToggleIcon() const;

    // The file dialog; by default the native one.
    OpenFile openFile;

    std::shared_ptr<MediaPlayback> media;
    Waveform* player = nullptr;
    float lastScale = 1.0f;
    AssetTexture loadIcon;
    AssetTexture toggleIcon;
    bool hoverLoadButton = false;
    Rectf loadButtonRect{0.0f, 0.0f, 31.0f, 30.0f};
    vec2 loadButtonOffset{10.0f, 10.0f};
    Color waveformColour;
    Color highlightColour;
    std::string tooltip;
    std::int32_t kind = 0;
    bool dragArmed = false;
    bool dragArmedShown = false;
    std::int32_t dragStartOffsetMs = 0;
    std::int32_t dragStartMouseTime = 0;
    bool scrubbing = false;
    bool dragging = false;

protected:
    std::filesystem::path chooseFile(const std::filesystem::path& start, const std::vector<std::string>& extensions);

private:
    bool redraw = false;
};

class AudioTrackContent : public MediaTrackContent {
public:
    AudioTrackContent(Rectf& parent, Rectf& row, std::shared_ptr<MediaPlayback> media);
    ~AudioTrackContent() override;
    void loadMedia() override;
};

class VideoTrackContent : public MediaTrackContent {
public:
    VideoTrackContent(Rectf& parent, Rectf& row, std::shared_ptr<MediaPlayback> media);
    ~VideoTrackContent() override;
    void loadMedia() override;
};

} // namespace ks
