/*
 * Fills the effects page once, in its constructor, with six colour effect tiles followed by three
 * transitions.
 */
#include "library/RqLibrary.h"

#include "library/CrossfadeThumbnail.h"
#include "library/EffectThumbnails.h"

#include <utility>

namespace ks {

RqLibrary::RqLibrary(Rectf& bounds, Rectf& visibleRect, std::shared_ptr<TrackList> trackList_)
    : Library(bounds, visibleRect, std::move(trackList_))
{
    // The tiles get the address and not a copy, so they see later changes of the rectangle, which
    // must stay in place as long as they use it.
    const Rectf* clip = &viewRect;
    thumbs.push_back(std::make_shared<RqSolidThumbnail>(clip));
    thumbs.push_back(std::make_shared<RqGradientThumbnail>(clip));
    thumbs.push_back(std::make_shared<RqRainbowThumbnail>(clip));
    thumbs.push_back(std::make_shared<RqFlashThumbnail>(clip));
    thumbs.push_back(std::make_shared<RqDotsThumbnail>(clip));
    thumbs.push_back(std::make_shared<RqPulseThumbnail>(clip));
    for (int index = 0; index < 3; ++index)
        thumbs.push_back(std::make_shared<CrossfadeThumbnail>(clip, index));
}

} // namespace ks
