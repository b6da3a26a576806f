/*
 * Lays out and draws the prop monitors with their controls and routes mouse input to them. A
 * splitter drag only records a ratio; the next update turns it into new areas and resizes the
 * components. Update also compares the settings with the values last applied, so a mode or video
 * change made elsewhere takes effect there. Redraws are requested through `dirty`, which newRender
 * reports and clears. The selected group is handed the refresh callback, and refresh reaches the
 * monitors by way of that group.
 */
#include "preview/Preview.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/CursorState.h"
#include "draw/Draw.h"
#include "media/MediaPlayback.h"
#include "model/TrackList.h"
#include "preview/AnimatedMonitor.h"
#include "preview/CustomMonitor.h"
#include "preview/SquareMonitor.h"
#include "preview/StaticMonitor.h"
#include "preview/VerticalMonitor.h"
#include "preview/VideoMonitor.h"
#include "props/PreviewSettings.h"
#include "ui/CheckBox.h"
#include "ui/ImgButton.h"
#include "ui/SimpleText.h"
#include "ui/TextArrayNumeric.h"
#include "utils/MouseEvent.h"

#include "fw/Log.h"

#include <algorithm>
#include <cmath>

namespace ks {

namespace {

const ColorA kBlack(0.0f, 0.0f, 0.0f, 1.0f);
const ColorA kBackground(0.08f, 0.08f, 0.08f, 1.0f);

void setShown(const std::vector<UiComponentRef>& group, bool shown)
{
    for (const auto& c : group) {
        if (shown)
            c->show();
        else
            c->hide();
    }
}

void drawAll(const std::vector<UiComponentRef>& group)
{
    for (const auto& c : group)
        c->draw();
}

} // namespace

Preview::Preview(Rectf& contentRect_, Rectf& windowRect_, std::shared_ptr<TrackList> trackList_,
                 std::shared_ptr<MediaPlayback> mediaPlayback_, std::shared_ptr<PreviewSettings> previewSettings_)
    : Content(contentRect_, windowRect_), trackList(std::move(trackList_)), mediaPlayback(std::move(mediaPlayback_)),
      previewSettings(previewSettings_ ? std::move(previewSettings_) : PreviewSettings::get()),
      self(std::make_shared<Preview*>(this))
{
    // Callbacks hold this weak handle instead of `this`. `self` is the last member declared and so
    // the first destroyed, which makes lock() fail before the monitors are torn down.
    std::weak_ptr<Preview*> weak = self;
    cllbckSetRefreshFboVisualization = [weak] {
        if (auto panel = weak.lock()) {
            Preview& p = **panel;
            if (p.animatedMonitor)
                p.animatedMonitor->visualization->refreshFbo();
            if (p.customMonitor)
                p.customMonitor->refreshFboVisualization();
        }
    };

    lastDisplayVideo = previewSettings->displayVideo;
    lastVertical = previewSettings->previewMode == 2;
    lastCustom = previewSettings->previewMode == 3;
    appliedMode = previewSettings->previewMode;
    savedMode = PreviewSettings::get()->previewMode;
    savedPlay = PreviewSettings::get()->previewPlay;
    contentRect = Rectf(0.0f, 0.0f, 800.0f, 600.0f);

    // The monitor is the panel's own; the panel outlives every call it makes.
    animatedMonitor = AnimatedMonitor::create(leftArea, viewRect, vec2(0.0f), trackList, [weak](bool on) {
        auto panel = weak.lock();
        if (!panel)
            return;
        KS_LOG_I("Set edit warp");
        if (on)
            (*panel)->onImageWarpChanged();
        else
            (*panel)->endWarpEdit();
    });
    staticMonitor = std::make_shared<StaticMonitor>(leftArea, viewRect, vec2(0.0f), trackList);
    verticalMonitor = std::make_shared<VerticalMonitor>(fullArea, viewRect, vec2(0.0f), trackList, previewSettings);
    customMonitor = CustomMonitor::create(fullArea, viewRect, vec2(0.0f), trackList, previewSettings);
    squareMonitor = std::make_shared<SquareMonitor>(rightArea, viewRect, vec2(0.0f), trackList, previewSettings);
    videoMonitor = std::make_shared<VideoMonitor>(videoArea, viewRect, vec2(0.0f), mediaPlayback, previewSettings);
    components = {animatedMonitor, staticMonitor, verticalMonitor, customMonitor, squareMonitor, videoMonitor};

    makeControls();
    showWarpTools(false);
    setMode(previewSettings->previewMode);
    updateSelectionTimer();

    onTrackListChanged.add([weak] {
        if (auto panel = weak.lock())
            (*panel)->dirty = true;
    });

    shownRotation = animatedMonitor->rotationSource;
    mRpm = shownRotation.getRpm();
    rpmField->format.tooltip = "Rotations per minute (Global)";
    // Stored inverted, so that the first update refreshes the speed controls.
    rpmAtDefault = mRpm != PreviewSettings::getDefaultRpm(trackList->getSelectedDeviceConfig());
}

Preview::~Preview() = default;

float Preview::getSplitWidth() const
{
    return contentRect.getWidth() - 120.0f;
}

// Distance from the content's left edge to the splitter. At width 800 and ratio 0.5 it is 680 *
// 0.5 + 20 = 360; at ratio 1 the sum would be 700, but the cap holds it at 630, which leaves the
// right side 170 for its picture and the toolbar column.
float Preview::getSplitOffset() const
{
    const float w = contentRect.getWidth();
    return std::min(w - 170.0f, getSplitWidth() * splitRatio + 20.0f);
}

// Inverse of getSplitOffset below its cap: with the content at x 0 and 800 wide, x 360 gives (360
// - 20) / 680 = 0.5. Positions beyond either end clamp to 0 or 1.
float Preview::getRatioAt(float x) const
{
    const float width = getSplitWidth();
    if (width <= 0.0f)
        return 0.5f;
    return std::clamp((x - contentRect.x1 - 20.0f) / width, 0.0f, 1.0f);
}

Rectf Preview::getSplitterRect() const
{
    const float x = contentRect.x1 + getSplitOffset();
    return Rectf(x - splitterHalfWidth, contentRect.y1 + 10.0f, x + splitterHalfWidth, contentRect.y2 - 10.0f);
}

bool Preview::isSplitterActive() const
{
    return previewSettings->displayVideo || previewSettings->previewMode == 0 || previewSettings->previewMode == 1;
}

// The areas are computed on a copy of the window rectangle grown to at least 400 by 100, so a
// smaller window does not squeeze them further; `viewRect` itself stays unchanged.
void Preview::resize()
{
    Rectf r = viewRect;
    if (r.getWidth() < 400.0f)
        r.x2 = r.x1 + 400.0f;
    if (r.getHeight() < 100.0f)
        r.y2 = r.y1 + 100.0f;
    contentRect = r;
    const float x = r.x1 + getSplitOffset();
    fullArea = Rectf(r.x1 + 10.0f, r.y1 + 10.0f, r.x2 - 100.0f, r.y2 - 10.0f);
    leftArea = Rectf(r.x1 + 10.0f, r.y1 + 10.0f, x - 10.0f, r.y2 - 10.0f);
    rightArea = Rectf(x, r.y1 + 10.0f, r.x2 - 100.0f, r.y2 - 25.0f);
    videoArea = Rectf(x + 10.0f, r.y1 + 10.0f, r.x2 - 10.0f, r.y2 - 28.0f);
    // The video takes the right side, so the monitors that normally fill the whole panel are
    // confined to the left. This must come before the components resize below.
    if (previewSettings->displayVideo)
        fullArea = leftArea;
    rightBackground = Rectf(x, viewRect.y1, viewRect.x2, viewRect.y2);
    const float column = previewSettings->previewMode == 3 ? 255.0f : 155.0f;
    toolbarColumn = Rectf(r.x2 - 95.0f, r.y1, r.x2, std::max(r.y1 + column, r.y2));
    for (const auto& c : components)
        c->resize();
    dirty = true;
}

void Preview::update()
{
    // Done before the active check, so a newly selected group gets its callback even while the
    // panel is inactive. Refresh relies on it to rebuild the drawings.
    if (const auto group = trackList->getSelectedGroup())
        group->refreshCallback = cllbckSetRefreshFboVisualization;
    if (!active)
        return;
    if (takeAction(action::RefreshPreview))
        refresh();
    if (splitRatio != appliedRatio) {
        appliedRatio = splitRatio;
        resize();
    }
    const int mode = previewSettings->previewMode;
    if (previewSettings->displayVideo != lastDisplayVideo) {
        lastDisplayVideo = previewSettings->displayVideo;
        // The video switch alters only `fullArea`, which modes 2 and 3 use. In other modes the
        // resize can wait, because entering 2 or 3 triggers one below.
        if (mode == 2 || mode == 3)
            resize();
    }
    if ((mode == 2) != lastVertical || (mode == 3) != lastCustom) {
        lastVertical = mode == 2;
        lastCustom = mode == 3;
        resize();
    }
    updateToolbarVisibility();
    takeModeActions();
    animatedMonitor->checkWarpEditEnd();
    // Read again instead of using `mode`, so that a change made by the calls just above is applied
    // in this same update.
    if (previewSettings->previewMode != appliedMode)
        setMode(previewSettings->previewMode);
    updateModeControls();
    takeSelectionActions();
    for (const auto& c : components)
        c->update();
}

void Preview::updateToolbarVisibility()
{
    const int mode = previewSettings->previewMode;
    const bool video = previewSettings->displayVideo;
    // While the video is displayed, the tabs and mode controls appear only with the pointer over
    // the toolbar column.
    const bool tools = !video || overToolbar;
    setShown(modeTabs, tools);
    setShown(customGroup, tools && mode == 3);
    if (tools && mode == 0)
        playToggle->show();
    else
        playToggle->hide();
    const bool open = mediaPlayback && mediaPlayback->getVideoPlayer().hasVideo();
    if (video && !open)
        loadVideoButton->show();
    else
        loadVideoButton->hide();
    if (tools && mode == 3) {
        const bool automatic = trackList->getTrackViewOptions().isAutosetup();
        layoutState = automatic ? "Auto" : "User";
        const ColorA colour = automatic ? ColorA(0.442f, 0.442f, 0.458f, 1.0f) : ColorA(1.0f, 1.0f, 1.0f, 1.0f);
        if (layoutStateText->color != colour) {
            layoutStateText->color = colour;
            layoutStateText->dirty = true;
        }
        // The button must be enabled exactly when the layout is not automatic, so equal values
        // mean it is out of step; otherwise setEnabled is not called.
        if (resetButton->enabled == automatic)
            resetButton->setEnabled(!automatic);
    }
}

template <typename Op>
void Preview::forwardReversed(Op op)
{
    // The loop does not stop at a handled event: later receivers still get it and must check
    // isHandled themselves.
    for (auto it = components.rbegin(); it != components.rend(); ++it)
        op(**it);
}

void Preview::mouseMove(fw::MouseEvent& event)
{
    if (!active)
        return;
    forwardReversed([&](UiComponent& c) { c.mouseMove(event); });
    if (event.isHandled())
        return;
    const vec2 p = utils::getEventPos(event);
    // The column is widened by 10 on both sides but counts only inside the window rectangle, since
    // the content may be larger than the window. A handled move returns earlier and leaves the
    // hover flags as they were.
    const Rectf column(toolbarColumn.x1 - 10.0f, toolbarColumn.y1, toolbarColumn.x2 + 10.0f, toolbarColumn.y2);
    overToolbar = UiComponent::contains(viewRect, p) && UiComponent::contains(column, p);
    if (!isSplitterActive())
        return;
    overSplitter = UiComponent::contains(getSplitterRect(), p);
    if (overSplitter != wasOverSplitter) {
        wasOverSplitter = overSplitter;
        setCursorType(overSplitter ? 0 : -1);
        dirty = true;
    }
}

void Preview::mouseDown(fw::MouseEvent& event)
{
    if (!active)
        return;
    forwardReversed([&](UiComponent& c) { c.mouseDown(event); });
    if (!event.isHandled() && isSplitterActive() && event.isLeft() && overSplitter) {
        event.setHandled();
        draggingSplitter = true;
    }
}

void Preview::mouseDrag(fw::MouseEvent& event)
{
    if (!active)
        return;
    forwardReversed([&](UiComponent& c) { c.mouseDrag(event); });
    if (!isSplitterActive() || !draggingSplitter)
        return;
    float ratio = getRatioAt(utils::getEventPos(event).x);
    // The snap distance is five pixels expressed as a ratio: at a split width of 680 it is about
    // 0.0074, so 0.505 becomes 0.5 while 0.51 stays.
    const float width = getSplitWidth();
    // Near the middle the splitter snaps to it.
    if (width > 0.0f && 5.0f / width > std::abs(0.5f - ratio))
        ratio = 0.5f;
    splitRatio = ratio;
}

void Preview::mouseUp(fw::MouseEvent& event)
{
    if (!active)
        return;
    forwardReversed([&](UiComponent& c) { c.mouseUp(event); });
    if (isSplitterActive())
        draggingSplitter = false;
}

void Preview::draw()
{
    if (viewRect.getWidth() <= 0.0f || viewRect.getHeight() <= 0.0f)
        return;
    const int mode = previewSettings->previewMode;
    const bool video = previewSettings->displayVideo;
    Draw::rect(viewRect, kBlack);
    animatedMonitor->draw();
    customMonitor->draw();
    // Painted after the animated and custom monitors and before the remaining ones, so it covers
    // whatever the first two drew on the right without hiding the overview or video. The condition
    // matches isSplitterActive.
    if (video || mode == 0 || mode == 1)
        Draw::rect(rightBackground, kBackground);
    staticMonitor->draw();
    verticalMonitor->draw();
    squareMonitor->draw();
    videoMonitor->draw();
    if (video && overToolbar)
        Draw::rect(toolbarColumn, kBackground);
    drawAll(warpBackdrops);
    drawAll(modeTabs);
    drawAll(customGroup);
    videoCheckBox->draw();
    drawAll(dynamicGroup);
    defaultRpmButton->draw();
    loadVideoButton->draw();
    drawAll(warpTools);
    drawAll(staticGroup);
}

bool Preview::newRender()
{
    bool changed = false;
    // The call stands left of `||` on purpose: the other way round, the first change would
    // short-circuit it and later components would not be asked.
    for (const auto& c : components)
        changed = c->newRender() || changed;
    changed = changed || dirty;
    dirty = false;
    return changed;
}

void Preview::refresh()
{
    if (trackList) {
        if (const auto group = trackList->getSelectedGroup()) {
            // The merged track is dropped before the callback runs, so the rebuild cannot start
            // from the old one. The callback may still be empty if no update has run since the
            // group was selected.
            group->dropMergedTrack();
            if (group->refreshCallback)
                group->refreshCallback();
        }
    }
    dirty = true;
}

} // namespace ks
