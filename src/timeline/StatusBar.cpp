/*
 * Builds the bar's components once over a few area rectangles and then feeds them through members:
 * update() rewrites the strings and flags, and the components were handed those members at
 * construction. The areas form a chain in which each starts where the one before ends, so a change
 * in the drop-down's width moves what follows it and needs a new layout. Track list changes and
 * view selections arrive through process-wide callbacks that reach the bar by a weak handle.
 */
#include "timeline/StatusBar.h"

#include "core/Callbacks.h"
#include "core/SettingsValues.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "media/MediaPlayback.h"
#include "model/TrackList.h"
#include "ui/Dropdown.h"
#include "ui/ImgButton.h"
#include "ui/SimpleText.h"
#include "ui/TextArrayTime.h"

#include "fw/Assets.h"
#include "fw/Log.h"

#include <exception>

namespace ks {

namespace {

const ColorA barFill{0.159f, 0.159f, 0.159f, 1.0f};
const ColorA greyText{0.442f, 0.442f, 0.458f, 1.0f};
const Color offTint{0.2421f, 0.2421f, 0.2578f};
// The left end of the bar belongs to the main window's status-message line.
constexpr float messageRoom = 250.0f;
// The toggle area holds two 20-point toggles, placed at 0 and 22, which end at 42 of these 44
// points.
constexpr float toggleWidth = 44.0f;
constexpr float modeWidth = 115.0f;
constexpr float infoWidth = 645.0f;

// A missing picture leaves the toggle without icon rather than the bar unbuilt.
fw::DataSourceRef picture(const std::string& name)
{
    try {
        return fw::loadAsset(name);
    } catch (const std::exception& e) {
        KS_LOG_E("status bar picture " << name << " not loaded: " << e.what());
        return nullptr;
    }
}

// Both icons share one image and differ only in tint. The flag goes in by reference and is a
// member of the bar that update() rewrites, so the press handler's job is just to change the
// media.
std::shared_ptr<ImgToggle> trackToggle(Rectf& area, Rectf& clip, bool& value, float x, const std::string& name,
                                       const Color& onTint, std::function<void()> press)
{
    Button::Format f;
    f.setColor(barFill)
        .setColorHover(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f))
        .setColorPressed(barFill)
        .setSize(vec2(20.0f, 20.0f))
        .setVerticalAlign(2)
        .setAlign(0);
    const fw::DataSourceRef image = picture(name);
    auto on = std::make_shared<TextureIcon>(image, onTint);
    auto off = std::make_shared<TextureIcon>(image, offTint);
    // The media shows or hides its track; the toggle shows what the bar reads back.
    return std::make_shared<ImgToggle>(area, clip, value, std::move(press), vec2(x, 0.0f), on, off, f);
}

SimpleText::Format textFormat(const ColorA& color, int align, int maxWidth)
{
    SimpleText::Format f;
    f.color = color;
    f.align = align;
    f.verticalAlign = 2;
    f.textAlign = 0;
    f.maxWidth = maxWidth;
    f.fontSize = 13.0f;
    return f;
}

// Fill and border are fully transparent until the field has the focus, so an idle field looks like
// plain text on the bar. Negative times are refused.
TextArray::Format timeFormat(const std::string& caption)
{
    const ColorA clear(0.0f, 0.0f, 0.0f, 0.0f);
    const ColorA magenta(1.0f, 0.0f, 0.8f, 1.0f);
    TextArray::Format f;
    f.setText(caption)
        .setAlign(1)
        .setVerticalAlign(2)
        .setTextAlign(2)
        .setSize(vec2(56.0f, 16.0f))
        .setLabelGap(4.0f)
        .setColor(clear)
        .setColorBorder(clear)
        .setColorText(greyText)
        .setColorFocused(barFill)
        .setColorBorderFocused(magenta)
        .setColorTextFocused(magenta)
        .setAllowNegative(false);
    return f;
}

} // namespace

StatusBar::StatusBar(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList_, Options options)
    : Content(parentRect, clipRect), trackList(std::move(trackList_)), refreshPreview(std::move(options.refreshPreview)),
      self(std::make_shared<StatusBar*>(this))
{
    background = barFill;
    // The areas must be filled before the components below are built on them. The drop-down does
    // not exist yet, so its width counts as 0 here and its area is 10 points wide until the first
    // active update() measures it.
    layoutAreas();
    Rectf& clip = viewRect;

    mediaPlayback = options.mediaPlayback;
    // The press handlers hold the media weakly: a toggle neither keeps it alive nor does anything
    // when none was given.
    std::weak_ptr<MediaPlayback> media = mediaPlayback;
    components.push_back(trackToggle(toggleArea, clip, audioOn, 0.0f, "bToggleAudio.png", Color(0.1f, 0.662f, 0.557f),
                                     [media] {
                                         if (auto hub = media.lock())
                                             hub->toggleAudioTrack();
                                     }));
    components.push_back(trackToggle(toggleArea, clip, videoOn, 22.0f, "bToggleVideo.png", Color(0.0f, 0.473f, 0.793f),
                                     [media] {
                                         if (auto hub = media.lock())
                                             hub->toggleVideoTrack();
                                     }));

    ToolbarMenu::Format menuFormat;
    menuFormat.setColorBackground(Color(0.159f, 0.159f, 0.159f)).setColorHighlight(Color(0.2421f, 0.2421f, 0.2578f));
    viewDropdown = std::make_shared<Dropdown>(viewArea, clip, vec2(0.0f), "View: All", menuFormat);
    components.push_back(viewDropdown);
    refreshViewDropdown();

    components.push_back(std::make_shared<SimpleText>(modeArea, clip, vec2(0.0f, 1.0f), proportionalString,
                                                      textFormat(greyText, 0, -1)));
    components.push_back(std::make_shared<SimpleText>(infoArea, clip, vec2(595.0f, 1.0f), oscString,
                                                      textFormat(ColorA(0.0f, 1.0f, 0.0f, 1.0f), 1, -1)));
    if (options.makeDeviceIndicator) {
        deviceIndicator = options.makeDeviceIndicator(infoArea, clip);
        // The maker may return null; the component list must not receive that, since resize()
        // calls through every entry.
        if (deviceIndicator)
            components.push_back(deviceIndicator);
    }
    countsText = std::make_shared<SimpleText>(infoArea, clip, vec2(230.0f, 1.0f), countsString, textFormat(greyText, 1, 60));
    components.push_back(countsText);
    startField = std::make_shared<TextArrayTime>(infoArea, clip, vec2(110.0f, 0.0f), showStartTime, timeFormat("Start:"));
    components.push_back(startField);
    endField = std::make_shared<TextArrayTime>(infoArea, clip, vec2(12.0f, 0.0f), showEndTime, timeFormat("End:"));
    components.push_back(endField);

    // The bar holds the only lasting strong reference to self, so once the bar is destroyed lock()
    // fails and the callback does nothing.
    onTrackListChanged.add([weak = std::weak_ptr<StatusBar*>(self)] {
        if (auto bar = weak.lock()) {
            (*bar)->refreshViewDropdown();
            (*bar)->dirty = true;
        }
    });
    onSelectTrackFilter.add([weak = std::weak_ptr<StatusBar*>(self)](int index) {
        auto bar = weak.lock();
        if (!bar)
            return;
        StatusBar& b = **bar;
        // -1 stands for the whole show. Other values index the list of views, and one outside it
        // changes nothing: with three views, index 5 leaves the current view as it is.
        if (index == -1) {
            b.setActiveFilter(nullptr);
            return;
        }
        const auto& views = b.trackList->getFilters();
        if (index >= 0 && static_cast<size_t>(index) < views.size())
            b.setActiveFilter(views[static_cast<size_t>(index)]);
    });
}

StatusBar::~StatusBar() = default;

// Places the areas from left to right. For a bar from 0 to 1400 and a drop-down 100 wide, the
// toggles take 250 to 294, the view area 294 to 404 and the mode area 404 to 519. The info area
// would fit up to 1164, so it moves to the right edge, 755 to 1400. In a bar 1000 wide it starts
// at 519 instead.
void StatusBar::layoutAreas()
{
    const Rectf& w = contentRect;
    const float h = w.getHeight();
    toggleArea = Rectf(0.0f, 0.0f, toggleWidth, h).getOffset(vec2(w.x1 + messageRoom, w.y1));
    viewArea = Rectf(0.0f, 0.0f, lastDropdownWidth + 10.0f, h).getOffset(vec2(toggleArea.x2, toggleArea.y1));
    modeArea = Rectf(0.0f, 0.0f, modeWidth, h).getOffset(vec2(viewArea.x2, viewArea.y1));
    if (w.x2 > modeArea.x2 + infoWidth)
        infoArea = Rectf(0.0f, 0.0f, infoWidth, h).getOffset(vec2(w.x2 - infoWidth, w.y1));
    else
        infoArea = Rectf(0.0f, 0.0f, infoWidth, h).getOffset(vec2(modeArea.x2, modeArea.y1));
}

void StatusBar::resize()
{
    if (!active)
        return;
    Content::resize();
    // The areas come first, because the components' own resize follows from them.
    layoutAreas();
    for (const auto& c : components)
        c->resize();
    dirty = true;
}

void StatusBar::update()
{
    if (!active)
        return;
    takeStatusProgressCaption();
    if (mediaPlayback) {
        // The flags are read back from the players' target scales, 0 meaning hidden, so the
        // toggles also follow changes made elsewhere.
        audioOn = mediaPlayback->getAudioPlayer().targetScale != 0.0f;
        videoOn = mediaPlayback->getVideoPlayer().targetScale != 0.0f;
    }
    const float dropdownWidth = viewDropdown->rect.getWidth();
    if (dropdownWidth != lastDropdownWidth) {
        // The new width is stored before resize(), since layoutAreas() reads it from this member.
        // Storing it also stops the comparison from asking for a new layout in every frame.
        lastDropdownWidth = dropdownWidth;
        resize();
    }
    countsString = "Tracks: " + std::to_string(trackList->countGroups(false)) +
                   "  Elements: " + std::to_string(trackList->getElementCount());
    oscString = oscStatus ? "OSC ON" : "";
    proportionalString = globTrackView == 2 ? "Proportional: All" : globTrackView == 3 ? "Proportional: Group" : "";
    Content::update();
    // Runs after the components so that a time edited in this frame is already covered. The start
    // gives way and the end stays: start 5000 with end 3000 becomes 3000 for both.
    if (showEndTime < showStartTime)
        showStartTime = showEndTime;
}

} // namespace ks
