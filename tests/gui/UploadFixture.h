#pragma once
// Upload dialog tests: the dialog on a 1280 x 800 window with its real pages, a show of real
// track groups, and a device list over simulated props that the test plugs in first.
#include "ui/DialogFixture.h"

#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "core/Actions.h"
#include "core/SettingsValues.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/UiTextures.h"
#include "export/ZpoiGenerator.h"
#include "gui/dialogs/UploadBanks.h"
#include "gui/dialogs/UploadDevices.h"
#include "gui/dialogs/UploadDialog.h"
#include "gui/dialogs/UploadTracks.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "support/PortSandbox.h"
#include "support/TrackFixtures.h"
#include "support/Waiting.h"
#include "ui/ScrollableWindow.h"
#include "upload/UploadManager.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace ks::test {

class UploadFixture : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        if (HasFatalFailure())
            return;
        UiTextures::load();
        setTarget(ivec2(1280, 800));
        resetProjectGlobals();
        // The show the generators cut: three seconds.
        showStartTime = 0;
        showEndTime = 3000;
        connectedDevicesOnly = false;
        isPlaying = false;
        currentBank = 0;
        takeStatusMessages();
        tracks = std::make_shared<TrackList>();
        tracks->setup(&area, &clip);
    }

    void TearDown() override
    {
        dialog.reset();
        manager.reset();
        ZpoiGenerator::stopAll();
        devices.reset();
        tracks.reset();
        takeStatusMessages();
        resetProjectGlobals();
        connectedDevicesOnly = false;
        currentBank = 0;
        DialogFixture::TearDown();
    }

    // A group with one track per entry, each holding solid elements at the spans.
    TrackGroupRef addGroup(const std::string& name, const std::vector<std::vector<Span>>& trackSpans = {{{0, 1000}}})
    {
        TrackGroupRef g;
        for (const auto& s : trackSpans) {
            auto t = std::make_shared<Track>(&area, &clip, -1.0f);
            for (auto [a, b] : s)
                t->addElement(solid(a, b), false);
            t->deselectAll();
            if (!g)
                g = std::make_shared<TrackGroup>(&area, &clip, t);
            else
                g->addTrack(t);
        }
        g->setName(name);
        tracks->modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups.push_back(g); });
        pendingActions().clear();
        return g;
    }

    // A list that has found and started `count` plugged-in devices.
    void discover(size_t count)
    {
        DeviceList::Options options;
        options.startPolling = false;
        devices = std::make_shared<DeviceList>(std::move(options));
        ASSERT_TRUE(waitFor([&] {
            devices->checkDevices();
            auto handles = devices->getDeviceHandles();
            return handles.size() == count && std::all_of(handles.begin(), handles.end(), [](const auto& h) {
                       return h->getModelType() > 0 && !h->isPortBusy();
                   });
        }));
    }

    // Until no device is busy (a click makes a pixel prop blink over its port).
    void waitIdle()
    {
        ASSERT_TRUE(waitFor([&] {
            auto handles = devices->getDeviceHandles();
            return std::none_of(handles.begin(), handles.end(),
                                [](const auto& h) { return h->isBusy() || h->isPortBusy(); });
        }));
    }

    void open()
    {
        if (!devices) {
            DeviceList::Options options;
            options.startPolling = false;
            devices = std::make_shared<DeviceList>(std::move(options));
        }
        manager = std::make_shared<UploadManager>(devices, tracks);
        dialog = std::make_shared<UploadDialog>(tracks, devices, manager, UploadDialog::makeFormat());
        dialog->show();
        frame();
    }

    // The device at `index` chosen alone and primary, as a click on its row chooses it (without
    // the blink a click asks of a prop): no opening chooses one.
    void choose(size_t index = 0)
    {
        const auto handles = devices->getDeviceHandles();
        for (const auto& h : handles) {
            h->deselect();
            h->setUploadSelected(false);
        }
        handles.at(index)->select();
        handles.at(index)->setUploadSelected(true);
        frame();
    }

    // One frame as the main window runs it.
    void frame()
    {
        manager->update();
        Dialog::List list = Dialog::removeClosed();
        Dialog::updateAll(list);
        Dialog::drawAll(list);
        Draw::flush();
    }

    static fw::MouseEvent pressAt(vec2 p, unsigned mods = 0)
    {
        return fw::MouseEvent(ivec2(p), fw::MouseEvent::Left, fw::mods::LeftDown | mods);
    }

    void click(vec2 p, unsigned mods = 0)
    {
        Dialog::List list = Dialog::removeClosed();
        auto down = pressAt(p, mods);
        Dialog::mouseDownAll(list, down);
        auto up = fw::MouseEvent(ivec2(p), fw::MouseEvent::Left, mods);
        Dialog::mouseUpAll(list, up);
        frame();
    }

    void doubleClick(vec2 p)
    {
        Dialog::List list = Dialog::removeClosed();
        auto e = pressAt(p);
        Dialog::mouseDoubleClickAll(list, e);
        frame();
    }

    void key(int code, char32_t ch = 0, unsigned mods = 0)
    {
        Dialog::List list = Dialog::removeClosed();
        auto e = keyPress(code, mods, ch);
        Dialog::keyDownAll(list, e);
        frame();
    }

    void type(const std::string& text)
    {
        for (char c : text)
            key(static_cast<unsigned char>(c), static_cast<char32_t>(c));
    }

    static vec2 centreOf(const Rectf& r) { return vec2((r.x1 + r.x2) / 2.0f, (r.y1 + r.y2) / 2.0f); }

    std::vector<std::shared_ptr<UploadSelectTrack>> trackRows()
    {
        std::vector<std::shared_ptr<UploadSelectTrack>> rows;
        for (const auto& c : dialog->tracksPage->components)
            rows.push_back(std::static_pointer_cast<UploadSelectTrack>(c));
        return rows;
    }

    std::vector<std::shared_ptr<UploadSelectDevice>> deviceRows() { return dialog->devicesPage->getDeviceRows(); }

    // "s" selected, "p" primary, "." neither, one letter pair per row.
    std::string selection()
    {
        std::string s;
        for (const auto& row : deviceRows())
            s += std::string(row->isSelected() ? "s" : ".") + (row->isPrimary() ? "p" : ".") + " ";
        return s;
    }

    PortSandbox ports;
    Rectf area{0, 0, 3000, 600};
    Rectf clip{0, 0, 900, 600};
    std::shared_ptr<TrackList> tracks;
    std::shared_ptr<DeviceList> devices;
    std::shared_ptr<UploadManager> manager;
    std::shared_ptr<UploadDialog> dialog;
};

} // namespace ks::test
