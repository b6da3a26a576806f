#include "preview/Preview.h"

#include "model/TrackList.h"

namespace ks {

Preview::Preview(Rectf& contentRect_, Rectf& windowRect_, std::shared_ptr<TrackList> trackList_)
    : Content(contentRect_, windowRect_), trackList(std::move(trackList_))
{
}

Preview::~Preview() = default;

void Preview::refresh()
{
    if (trackList) {
        if (const auto group = trackList->getSelectedGroup()) {
            group->dropMergedTrack();
            if (group->refreshCallback)
                group->refreshCallback();
        }
    }
    dirty = true;
}

} // namespace ks
