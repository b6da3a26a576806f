#pragma once
// A three-second show of one group named "Show" (a red solid) put into the running application
// for the upload dialog to offer. The tracks keep pointers to its rects: it must outlive the
// application's use of them (a fixture member, the application stopped in TearDown).
#include "app/KsChoreon.h"
#include "core/ViewState.h"
#include "elements/RqSolidElement.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"

#include <memory>
#include <vector>

namespace ks::test {

struct OneGroupShow {
    ~OneGroupShow()
    {
        showStartTime = 0;
        showEndTime = 0;
    }

    void addTo(KsChoreon& app)
    {
        auto track = std::make_shared<Track>(&area, &clip, -1.0f);
        auto solid = std::make_shared<RqSolidElement>(Color(1, 0, 0));
        solid->setTimes(0, 3000);
        track->addElement(solid, false);
        auto group = std::make_shared<TrackGroup>(&area, &clip, track);
        group->setName("Show");
        app.getTrackList()->modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups.push_back(group); });
        showStartTime = 0;
        showEndTime = 3000;
    }

    Rectf area{0, 0, 3000, 600};
    Rectf clip{0, 0, 900, 600};
};

} // namespace ks::test
