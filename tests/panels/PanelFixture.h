#pragma once
// Option panel tests: a real track list with groups of real elements, the shared preview, the
// renderers on a headless context with a target the size of a panel, and the kinds' default
// elements put back after each test (they live for the whole process).
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "draw/Draw.h"
#include "draw/UiTextures.h"
#include "elements/CrossfadeElement.h"
#include "elements/ImgElement.h"
#include "elements/RqDotsElement.h"
#include "elements/RqFlashElement.h"
#include "elements/RqGradientElement.h"
#include "elements/RqPulseElement.h"
#include "elements/RqRainbowElement.h"
#include "ui/TextArray.h"
#include "elements/RqSolidElement.h"
#include "model/TrackList.h"
#include "preview/Preview.h"
#include "props/PreviewSettings.h"

#include "support/TrackFixtures.h"
#include "ui/UiFixture.h"

#include <functional>
#include <memory>
#include <vector>

namespace ks::test {

// Every default element's values, taken at SetUp and written back at TearDown.
class DefaultElements {
public:
    DefaultElements()
    {
        keep(RqSolidElement::getDefault(), [](auto& e, auto& s) { e.color = s.color; });
        keep(RqDotsElement::getDefault(), [](auto& e, auto& s) { e.color = s.color; e.spacing = s.spacing; });
        keep(RqPulseElement::getDefault(), [](auto& e, auto& s) { e.color = s.color; e.period = s.period; });
        keep(RqGradientElement::getDefault(), [](auto& e, auto& s) {
            e.colorStart = s.colorStart;
            e.colorEnd = s.colorEnd;
        });
        keep(RqFlashElement::getDefault(), [](auto& e, auto& s) {
            e.colorStart = s.colorStart;
            e.colorEnd = s.colorEnd;
            e.ratio = s.ratio;
            e.period = s.period;
        });
        keep(ImgElement::getDefault(), [](auto& e, auto& s) { e = s; });
        keep(RqRainbowElement::getDefault(), [](auto& e, auto& s) { e.colorStart = s.colorStart; e.period = s.period; });
        for (int type = 0; type < 3; ++type)
            keep(CrossfadeElement::getDefault(type), [](auto& e, auto& s) {
                e.fadeType = s.fadeType;
                e.fadeShape = s.fadeShape;
                e.fadeAmount = s.fadeAmount;
                e.fadeSmooth = s.fadeSmooth;
                e.fadeFlip = s.fadeFlip;
                e.hardLimit = s.hardLimit;
                e.spacingTop = s.spacingTop;
                e.spacingBottom = s.spacingBottom;
            });
    }
    ~DefaultElements()
    {
        for (const auto& r : restorers)
            r();
    }

private:
    template <typename Kind, typename Copy>
    void keep(const std::shared_ptr<Kind>& element, Copy copy)
    {
        struct Saved {
            std::shared_ptr<Kind> element;
            Kind values;
        };
        auto saved = std::make_shared<Saved>(Saved{element, Kind(*element)});
        restorers.push_back([saved, copy, keepOrig = element->keepOrigSize, wau = element->wauMode] {
            copy(*saved->element, saved->values);
            saved->element->keepOrigSize = keepOrig;
            saved->element->wauMode = wau;
        });
    }

    std::vector<std::function<void()>> restorers;
};

class PanelFixture : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        if (HasFatalFailure())
            return;
        UiTextures::load();
        defaults = std::make_unique<DefaultElements>();
        setTarget(ivec2(250, 450));
        list = std::make_shared<TrackList>();
        list->setup(&area, &clip);
        preview = std::make_shared<Preview>(previewRect, previewRect, list, nullptr, PreviewSettings::get());
        onOptionsEditing.add([this](bool editing) { editingCalls.push_back(editing); });
    }

    void TearDown() override
    {
        defaults.reset();
        pendingActions().clear();
        UiFixture::TearDown();
    }

    // A group of one track per list, holding the elements back to back from time 0, each 1000
    // ms long unless it already has times.
    TrackGroupRef addGroup(const std::vector<std::vector<AbstractElementRef>>& tracks)
    {
        TrackGroupRef g;
        for (const auto& elements : tracks) {
            auto t = std::make_shared<Track>(&area, &clip, -1.0f);
            int32_t at = 0;
            for (const auto& e : elements) {
                if (e->getDuration() == 0)
                    e->setTimes(at, at + 1000);
                at = e->endTime;
                t->addElement(e, false);
            }
            t->deselectAll();
            if (!g)
                g = std::make_shared<TrackGroup>(&area, &clip, t);
            else
                g->addTrack(t);
        }
        list->modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups.push_back(g); });
        pendingActions().clear();
        return g;
    }

    // The first element becomes main; all are selected.
    void select(const std::vector<AbstractElementRef>& elements)
    {
        list->setMainElement(elements.front());
        for (const auto& e : elements)
            e->selected = true;
    }

    // Activates the panel as the options window does, then forgets what activation announced.
    template <typename Panel>
    std::shared_ptr<Panel> makePanel()
    {
        auto panel = std::make_shared<Panel>(content, window, list, preview);
        content = Rectf(0.0f, 0.0f, 250.0f, 450.0f);
        panel->activate();
        settle();
        return panel;
    }

    // Clears the change marks the checks below look at.
    void settle()
    {
        list->checkAndClearDirty();
        preview->dirty = false;
        editingCalls.clear();
    }

    bool showMarkedChanged() { return list->checkAndClearDirty(); }

    // A field's unit text must stand clear of `neighbour` and end inside `right`; its words reach
    // the user whole, on the field or in its tooltip.
    static void expectUnitTextFits(const TextArray& field, const UiComponent& neighbour, float right,
                                   const std::string& words)
    {
        const std::string& unit = field.format.unitLabel;
        if (!unit.empty()) {
            const Rectf box = field.boxRect();
            const Rectf text(box.x2 + 5.0f, box.y1, box.x2 + 5.0f + Draw::textWidth(unit, 13.0f).x, box.y2);
            EXPECT_FALSE(text.intersects(neighbour.rect)) << unit;
            EXPECT_LE(text.x2, right) << unit;
        }
        EXPECT_TRUE(unit == words || field.format.tooltip == words) << unit << " / " << field.format.tooltip;
    }

    static fw::MouseEvent release() { return fw::MouseEvent(ivec2(0, 0), fw::MouseEvent::Left, 0); }

    ShowTimes times;
    Rectf area{0, 0, 3000, 600};
    Rectf clip{0, 0, 900, 600};
    Rectf previewRect{0, 0, 300, 300};
    Rectf content{0, 0, 250, 450};
    Rectf window{0, 0, 250, 450};
    std::shared_ptr<TrackList> list;
    std::shared_ptr<Preview> preview;
    std::unique_ptr<DefaultElements> defaults;
    std::vector<bool> editingCalls;
};

inline Color red() { return Color(1.0f, 0.0f, 0.0f); }
inline Color green() { return Color(0.0f, 1.0f, 0.0f); }
inline Color blue() { return Color(0.0f, 0.0f, 1.0f); }

} // namespace ks::test
