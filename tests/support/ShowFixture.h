#pragma once
// A track list with named groups of real tracks, solid elements at chosen times and filters over
// the groups: the show the track-list suites start from.
#include "support/TrackFixtures.h"

#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/SettingsValues.h"
#include "model/TrackList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace ks::test {

class ShowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        list = std::make_shared<TrackList>();
        list->setup(&area, &clip);
    }

    // A group named `name` with one track per entry of `tracks`, each holding unselected
    // elements at the given spans.
    TrackGroupRef makeGroup(const std::string& name, const std::vector<std::vector<Span>>& tracks)
    {
        TrackGroupRef g;
        for (const auto& spanList : tracks) {
            auto t = std::make_shared<Track>(&area, &clip, -1.0f);
            for (auto [s, e] : spanList)
                t->addElement(solid(s, e), false);
            t->deselectAll();
            if (!g)
                g = std::make_shared<TrackGroup>(&area, &clip, t);
            else
                g->addTrack(t);
        }
        g->setName(name);
        named[name] = g;
        return g;
    }

    // Appends groups to the main list and lays them out.
    void addGroups(const std::vector<TrackGroupRef>& add)
    {
        list->modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups.insert(groups.end(), add.begin(), add.end()); });
        pendingActions().clear();
    }

    // One-track groups without elements named by the letters of `names`.
    void addPlainGroups(const std::string& names)
    {
        std::vector<TrackGroupRef> add;
        for (char c : names)
            add.push_back(makeGroup(std::string(1, c), {{}}));
        addGroups(add);
    }

    static std::string namesOf(const std::vector<TrackGroupRef>& groups)
    {
        std::string s;
        for (const auto& g : groups)
            s += g->getName();
        return s;
    }

    std::string activeNames()
    {
        std::string s;
        for (const auto& g : list->getGroups())
            if (g->isActive())
                s += g->getName();
        return s;
    }

    std::shared_ptr<TrackFilter> filterOf(const std::string& names)
    {
        auto f = std::make_shared<TrackFilter>("filter " + names);
        for (char c : names)
            f->groups.push_back(named.at(std::string(1, c)));
        return list->addFilter(f);
    }

    AbstractElementRef element(size_t track, size_t index) { return list->getTracks()[track]->elements.at(index); }

    static size_t countAction(int id) { return static_cast<size_t>(std::count(pendingActions().begin(), pendingActions().end(), id)); }

    ShowTimes times;
    Rectf area{0, 0, 3000, 600};
    Rectf clip{0, 0, 900, 600};
    std::shared_ptr<TrackList> list;
    std::map<std::string, TrackGroupRef> named;
};

} // namespace ks::test
