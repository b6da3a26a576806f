/*
 * Builds the option panels up front and switches between them. Each panel is registered twice by
 * addOptions: as a page of the scrollable window, which shows it, and in mOptions under its kind,
 * which finds it. getOptions goes from the kind to the panel and from the panel to its page index,
 * then makes that page the active one.
 */
#include "panels/OptionsWindow.h"

#include "panels/CrossfadeOptions.h"
#include "panels/ImgOptions.h"
#include "panels/MediaOptions.h"
#include "panels/RqDotsOptions.h"
#include "panels/RqFlashOptions.h"
#include "panels/RqGradientOptions.h"
#include "panels/RqPulseOptions.h"
#include "panels/RqRainbowOptions.h"
#include "panels/RqSolidOptions.h"
#include "panels/TrackCustomOptions.h"
#include "panels/TrackOptions.h"
#include "ui/SimpleText.h"

#include <algorithm>

namespace ks {

EmptyOptions::EmptyOptions(Rectf& contentRect_, Rectf& windowRect)
    : Content(contentRect_, windowRect)
{
    background = ColorA(0.08f, 0.08f, 0.08f, 1.0f);
    SimpleText::Format format;
    format.color = ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f);
    format.align = 2;
    format.verticalAlign = 2;
    format.textAlign = 0;
    format.maxWidth = -1;
    format.fontSize = 13.0f;
    components.push_back(std::make_shared<SimpleText>(contentRect, viewRect, vec2(0.0f, 0.0f),
                                                      std::string("Select element or track."), format));
}

EmptyOptions::~EmptyOptions() = default;

OptionsWindow::OptionsWindow(Rectf& rect, std::shared_ptr<TrackList> trackList, std::shared_ptr<Preview> preview,
                             std::shared_ptr<MediaPlayback> mediaPlayback)
    : ScrollableWindow(rect), mTrackList(std::move(trackList))
{
    setVerticalScrollOnly();
    // Panels are laid for the pane's width; a wider one is clipped, never scrolled sideways.
    horizontalBar.disabled = true;
    horizontalBar.alwaysShown = false;
    horizontalBar.needed = false;

    // The trackList parameter was moved from in the initializer list and is empty by now, so the
    // panels get the member.
    auto& list = mTrackList;
    addOptions(1, std::make_shared<ImgOptions>(contentRect, viewRect, list, preview));
    addOptions(2, std::make_shared<RqSolidOptions>(contentRect, viewRect, list, preview));
    addOptions(3, std::make_shared<RqGradientOptions>(contentRect, viewRect, list, preview));
    addOptions(4, std::make_shared<RqFlashOptions>(contentRect, viewRect, list, preview));
    addOptions(5, std::make_shared<RqRainbowOptions>(contentRect, viewRect, list, preview));
    addOptions(6, std::make_shared<RqDotsOptions>(contentRect, viewRect, list, preview));
    addOptions(7, std::make_shared<RqPulseOptions>(contentRect, viewRect, list, preview));
    addOptions(8, std::make_shared<CrossfadeOptions>(contentRect, viewRect, list, preview));
    addOptions(kindTrack, std::make_shared<TrackOptions>(contentRect, viewRect, list, preview));
    addOptions(kindCustomTrack, std::make_shared<TrackCustomOptions>(contentRect, viewRect, list, preview));
    // Without a media hub the two media kinds stay unregistered, and asking for them leaves the
    // current panel in place.
    if (mediaPlayback) {
        addOptions(kindAudioTrack, std::make_shared<AudioOptions>(contentRect, viewRect, mediaPlayback));
        addOptions(kindVideoTrack, std::make_shared<VideoOptions>(contentRect, viewRect, mediaPlayback));
    }
    addOptions(0, std::make_shared<EmptyOptions>(contentRect, viewRect));
    getOptions(1);
}

OptionsWindow::~OptionsWindow() = default;

void OptionsWindow::addOptions(int kind, std::shared_ptr<Content> panel)
{
    // Comes before the emplace, which moves the pointer away.
    addContent(panel);
    mOptions.emplace(kind, std::move(panel));
}

// Both lookups are done before anything is deactivated, so a failed one leaves the visible panel
// as it was.
void OptionsWindow::getOptions(int kind)
{
    const auto it = mOptions.find(kind);
    if (it == mOptions.end())
        return;
    const auto& pages = contents.pages;
    // A kind is not a position, as 1000 shows, so the page index is found by comparing pointers.
    const auto at = std::find(pages.begin(), pages.end(), it->second);
    if (at == pages.end())
        return;
    // Showing the visible kind again activates it afresh (resized and updated) as well.
    contents.deactivateAll();
    // Brings the panel's own scroll position back.
    setActiveContent(static_cast<int>(at - pages.begin()));
    // Done after the switch, which may restore a scroll position: the pane must start at its left
    // edge because its horizontal bar is disabled. The content rectangle is updated last, from the
    // final scroll values.
    scroll[0] = 0.0f;
    updateContentRect();
}

} // namespace ks
