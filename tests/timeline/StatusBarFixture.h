/*
 * Sets up a track list for a status bar and lets a test work the bar with keys and clicks. SetUp
 * makes no bar: a test adds its groups, calls makeBar and then sends keys to the bar or, once a
 * dialog is open, input through the static Dialog functions. The outcome is read from two
 * process-wide queues, the pending actions, which are only counted, and the status messages, which
 * are taken out.
 */
#pragma once
// A status bar along the bottom of a 1280 x 800 application window over a real track list of
// named one-track groups, with the process-wide values it reads set to known values.
#include "ui/DialogFixture.h"

#include "core/Actions.h"
#include "core/SettingsValues.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "model/TrackList.h"
#include "support/TrackFixtures.h"
#include "timeline/StatusBar.h"
#include "ui/CheckBox.h"
#include "ui/FilterDialog.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ks::test {

class StatusBarFixture : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        if (HasFatalFailure())
            return;
        showStartTime = 0;
        showEndTime = 0;
        oscStatus = false;
        globTrackView = 0;
        trackList = std::make_shared<TrackList>();
        trackList->setup(&area, &clip);
        // Both queues outlive a test, so whatever is left in them is thrown away here.
        pendingActions().clear();
        takeStatusMessages();
    }

    void TearDown() override
    {
        // Open dialogs are kept outside the fixture and would reach the next test; they go first,
        // while the bar still exists.
        Dialog::clearAll();
        bar.reset();
        DialogFixture::TearDown();
    }

    // A one-track group with `elements` solid elements of one second each.
    TrackGroupRef makeGroup(const std::string& name, int elements)
    {
        auto track = std::make_shared<Track>(&area, &clip, -1.0f);
        for (int i = 0; i < elements; ++i)
            track->addElement(solid(i * 1000, i * 1000 + 1000), false);
        track->deselectAll();
        auto group = std::make_shared<TrackGroup>(&area, &clip, track);
        group->setName(name);
        named[name] = group;
        return group;
    }

    // One group per letter, each with `elements` elements.
    void addGroups(const std::string& names, int elements = 0)
    {
        trackList->modifyGroups([&](std::vector<TrackGroupRef>& groups) {
            for (char c : names)
                groups.push_back(makeGroup(std::string(1, c), elements));
        });
        // Drops actions posted by the change itself, but also those a test had pending before the
        // call.
        pendingActions().clear();
    }

    void makeBar(float width = 1280.0f, StatusBar::Options options = {})
    {
        barRect = Rectf(0.0f, 776.0f, width, 800.0f);
        bar = std::make_shared<StatusBar>(barRect, barRect, trackList, std::move(options));
        bar->activate();
    }

    static std::string namesOf(const std::vector<TrackGroupRef>& groups)
    {
        std::string s;
        for (const auto& g : groups)
            s += g->getName();
        return s;
    }

    static int pendingCount(int id)
    {
        return static_cast<int>(std::count(pendingActions().begin(), pendingActions().end(), id));
    }

    static std::vector<std::string> statusTexts()
    {
        std::vector<std::string> texts;
        // Taking empties the queue, so a second call returns only what came in between.
        for (const auto& m : takeStatusMessages())
            texts.push_back(m.text);
        return texts;
    }

    // Keys into whatever holds the focus on the bar.
    void key(int code, unsigned mods = 0, char32_t ch = 0)
    {
        fw::KeyEvent event(code, ch, mods, 0);
        bar->keyDown(event);
    }

    // ---- the view dialog on top ----
    void dialogKey(int code, char32_t ch = 0)
    {
        // Fetched anew for each key, so a dialog closed by the key before gets no more.
        auto list = Dialog::removeClosed();
        fw::KeyEvent event(code, ch, 0, 0);
        Dialog::keyDownAll(list, event);
    }

    void dialogType(const std::string& text)
    {
        // Each character serves as both key code and text, which suits plain ASCII only.
        for (char c : text)
            dialogKey(c, static_cast<char32_t>(c));
    }

    // Row n counted from 1, pressed on its label.
    static void clickRow(FilterDialog& d, int n)
    {
        auto list = Dialog::removeClosed();
        // A row number of 0 would wrap to a huge index, which at() rejects by throwing.
        auto box = std::dynamic_pointer_cast<CheckBox>(d.listContent->components.at(static_cast<size_t>(n - 1)));
        ASSERT_TRUE(box);
        fw::MouseEvent press(ivec2(static_cast<int>(box->rect.x2 - 3.0f), static_cast<int>(box->rect.getCenter().y)),
                             fw::MouseEvent::Left, fw::mods::LeftDown);
        Dialog::mouseDownAll(list, press);
    }

    static std::string rowTexts(const FilterDialog& d)
    {
        // Two rows, A checked and B not, give "A+B-".
        std::string s;
        for (const auto& item : d.items)
            s += item.text + (item.checked ? "+" : "-");
        return s;
    }

    ShowTimes times;
    // The track list and the tracks are given the addresses of area and clip, which are declared
    // before trackList and so are destroyed after it.
    Rectf area{0, 0, 3000, 600};
    Rectf clip{0, 0, 900, 600};
    Rectf barRect;
    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<StatusBar> bar;
    std::map<std::string, TrackGroupRef> named;
};

} // namespace ks::test
