#pragma once
// A show of one selected poi group whose track holds a plain element and a warped picture, the
// picture being the main element; the preview at its defaults with warp editing on. No GL.
#include "core/ViewState.h"
#include "elements/ImgElement.h"
#include "model/Track.h"
#include "props/PreviewSettings.h"
#include "timeline/edit/SelectionTimer.h"

#include "support/ShowFixture.h"

namespace ks::test {

class WarpShowFixture : public ShowFixture {
protected:
    void SetUp() override
    {
        ShowFixture::SetUp();
        settings = PreviewSettings::get();
        settings->previewPlay = false;
        settings->previewMode = 0;
        settings->warpEditing = true;
        settings->warpKeepRatio = true;
        SelectionTimer::get()->running = false;
        currentTime = 0;
        isPlaying = false;

        warped = std::make_shared<ImgElement>();
        warped->setTimes(1000, 2000);
        warped->curvature.warp = true;
        warped->curvature.rpm = 120.0f;
        warped->curvature.radialLength = 4.0;
        warped->setModifiers();
        group = makeGroup("P", {{{0, 1000}}});
        group->getTracks()[0]->addElement(warped, false);
        DeviceConfig poi(136);
        poi.setSegments({poi.mergeSegments()});
        group->setDeviceConfig(poi);
        addGroups({group});
        list->selectGroupAt(0);
        warped->mainSelected = true;
    }

    std::shared_ptr<PreviewSettings> settings;
    std::shared_ptr<ImgElement> warped;
    TrackGroupRef group;
};

inline fw::MouseEvent press(vec2 p, fw::MouseEvent::Button b = fw::MouseEvent::Left, unsigned mods = 0)
{
    return fw::MouseEvent(glm::ivec2(p), b, mods | static_cast<unsigned>(b));
}

} // namespace ks::test
