#pragma once
// A show of named one-track groups of chosen prop models holding picture elements at chosen
// times, on the headless GL context of the preview tests, with the preview settings and the
// selection timer at their defaults.
#include "PreviewFixture.h"

#include "core/Actions.h"
#include "core/ViewState.h"
#include "model/Track.h"
#include "model/TrackList.h"
#include "props/DeviceConfig.h"
#include "props/PreviewSettings.h"

#include "support/PictureElement.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks::test {

// A picture element whose pass count over its length is chosen.
class PassElement : public PictureElement {
public:
    using PictureElement::PictureElement;
    double calcScaleForLength(const DeviceSegment&) override { return passes; }
    double passes = 4.0;
};

// A texture of `size` filled with one colour.
inline gl::TextureRef plainTexture(ColorA8u colour, ivec2 size = ivec2(8, 16))
{
    Surface s(size.x, size.y, true);
    s.fill(colour);
    return gl::Texture::create(s);
}

class MonitorFixture : public PreviewFixture {
protected:
    void SetUp() override
    {
        PreviewFixture::SetUp();
        if (HasFatalFailure())
            return;
        list = std::make_shared<TrackList>();
        list->setup(&area, &clip);
        settings = PreviewSettings::get();
        currentTime = 0;
        isPlaying = false;
    }

    static std::shared_ptr<PassElement> picture(int start, int end, const gl::TextureRef& texture = nullptr)
    {
        auto e = std::make_shared<PassElement>(texture, 1000.0, 0.0, 8.0);
        e->setTimes(start, end);
        return e;
    }

    // The prop model `type` with its segments joined into one strip, so that a group of it has
    // a single track and shows that track's own elements.
    static DeviceConfig oneStrip(int type)
    {
        DeviceConfig config(type);
        config.setSegments({config.mergeSegments()});
        return config;
    }

    // A group of the prop model `type` (as one strip) whose one track holds `elements`, appended
    // to the show.
    TrackGroupRef addGroup(const std::string& name, int type, const std::vector<AbstractElementRef>& elements = {})
    {
        auto track = std::make_shared<Track>(&area, &clip, -1.0f);
        for (const auto& e : elements)
            track->addElement(e, false);
        track->deselectAll();
        auto group = std::make_shared<TrackGroup>(&area, &clip, track);
        group->setName(name);
        group->setDeviceConfig(oneStrip(type));
        list->modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups.push_back(group); });
        pendingActions().clear();
        return group;
    }

    void addGroups(int count, int type = 136)
    {
        for (int i = 0; i < count; ++i)
            addGroup("G" + std::to_string(i), type);
    }

    // What `draw` leaves on a black target of `size`, with the batch drawn too.
    std::vector<vec4> render(ivec2 size, const std::function<void()>& draw, bool exact = false)
    {
        Target target = makeTarget(size, ColorA(0, 0, 0, 1), exact);
        {
            utils::ScopedFboDraw bound(target.fbo);
            ViewStack::push(vec2(size), vec2(0.0f));
            draw();
            Draw::flush();
            ViewStack::pop();
        }
        return read(target);
    }

    static int litPixels(const std::vector<vec4>& pixels)
    {
        int lit = 0;
        for (const vec4& p : pixels)
            lit += p.r + p.g + p.b > 0.05f;
        return lit;
    }

    Rectf area{0, 0, 3000, 600};
    Rectf clip{0, 0, 900, 600};
    std::shared_ptr<TrackList> list;
    std::shared_ptr<PreviewSettings> settings;
};

} // namespace ks::test
