/*
 * Takes a test from device discovery to clicks and typing in the open service dialog. discover()
 * has to come first, since it makes the device list that open() builds the dialog on; open() then
 * registers the dialog and runs a first frame. Input goes to the dialogs registered as open, and
 * step() runs the frame in which the dialog reacts and is drawn. Rows are best read anew through
 * lines() after a frame, because a click can make the dialog rebuild them.
 */
#pragma once
// The service dialog over simulated devices found by a real device list that does not poll: the
// dialog is opened, stepped frame by frame and clicked as the user would.
#include "ui/DialogFixture.h"

#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "core/SettingsValues.h"
#include "draw/Draw.h"
#include "draw/UiTextures.h"
#include "firmware/UpdateFwManager.h"
#include "gui/dialogs/ServiceDialog.h"
#include "gui/dialogs/ServiceList.h"
#include "support/PortSandbox.h"
#include "support/Waiting.h"
#include "ui/ConfirmDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks::test {

class ServiceDialogTest : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        if (HasFatalFailure())
            return;
        UiTextures::load();
        setTarget(ivec2(1280, 800));
        // A global switch that a test may flip, so it is put back before each one.
        connectedDevicesOnly = false;
    }
    void TearDown() override
    {
        // Closed while its device list still exists, then released before the list.
        if (dialog && dialog->isOpen())
            dialog->close();
        dialog.reset();
        devices.reset();
        DialogFixture::TearDown();
    }

    // A list that has found `count` service entries, each ready.
    void discover(size_t count, const std::function<bool()>& ready = {})
    {
        DeviceList::Options options;
        options.startPolling = false;
        devices = std::make_shared<DeviceList>(std::move(options));
        // Each try scans and then looks. The count must match exactly, so discover(0) passes on
        // the first empty scan; a device that still has the name "Not init" or a busy port makes
        // it try again, for up to 120 seconds.
        ASSERT_TRUE(waitFor([&] {
            devices->checkDevices();
            auto handles = devices->getServiceHandles();
            return handles.size() == count &&
                   std::all_of(handles.begin(), handles.end(),
                               [](const auto& h) { return h->getName() != "Not init" && !h->isPortBusy(); }) &&
                   (!ready || ready());
        }, std::chrono::seconds(120)));
    }
    void open()
    {
        dialog = std::make_shared<ServiceDialog>(devices, std::make_shared<UpdateFwManager>(devices), ServiceDialog::makeFormat());
        Dialog::registerOpen(dialog);
        dialog->reopen();
        step();
    }
    void step()
    {
        Dialog::List list = frame();
        Dialog::drawAll(list);
        Draw::flush();
    }
    // No frame runs here, so a test can look at the state before the dialog follows the click.
    void press(vec2 at)
    {
        Dialog::List list = Dialog::openDialogs();
        auto down = leftPressAt(int(at.x), int(at.y));
        Dialog::mouseDownAll(list, down);
        auto up = releaseAt(int(at.x), int(at.y));
        Dialog::mouseUpAll(list, up);
    }
    // A click, then the frame in which the dialog follows it.
    void click(vec2 at)
    {
        press(at);
        step();
    }
    // The first press is a line click: the list is rebuilt in the frame before the second.
    std::shared_ptr<ServiceListLine> doubleClick(vec2 at)
    {
        press(at);
        step();
        std::shared_ptr<ServiceListLine> hit;
        // Looked up after the rebuild, because the line hit by the first press may no longer be
        // the one shown. The result is null when no line lies under the point; the second press is
        // sent all the same.
        for (const auto& line : lines())
            if (UiComponent::contains(line->rect, at))
                hit = line;
        Dialog::List list = Dialog::openDialogs();
        auto second = leftPressAt(int(at.x), int(at.y));
        Dialog::mouseDoubleClickAll(list, second);
        return hit;
    }
    void key(int code, char32_t ch = 0)
    {
        Dialog::List list = Dialog::openDialogs();
        fw::KeyEvent event(code, ch, 0, 0);
        Dialog::keyDownAll(list, event);
    }
    void type(const std::string& text)
    {
        for (char c : text)
            key(c, static_cast<char32_t>(c));
    }
    std::vector<std::shared_ptr<ServiceListLine>> lines() { return dialog->listContent->lines(); }
    std::shared_ptr<ServiceListLine> lineOf(const std::function<bool(DeviceHandle&)>& pick)
    {
        for (const auto& line : lines())
            if (pick(*line->handle))
                return line;
        return nullptr;
    }
    std::vector<std::shared_ptr<ServiceFilterButton>> filterButtons()
    {
        std::vector<std::shared_ptr<ServiceFilterButton>> out;
        for (const auto& c : dialog->filterContent->components)
            if (auto b = std::dynamic_pointer_cast<ServiceFilterButton>(c))
                out.push_back(b);
        return out;
    }
    // The spot is 20 right of and 15 below the row's upper left corner, on the name.
    static vec2 nameSpot(const ServiceListLine& line) { return line.rect.getUpperLeft() + vec2(20.0f, 15.0f); }
    // The confirmation or question standing open, if any.
    static std::shared_ptr<ConfirmDialog> openConfirm()
    {
        for (const auto& d : Dialog::openDialogs())
            if (auto confirm = std::dynamic_pointer_cast<ConfirmDialog>(d); confirm && confirm->isOpen())
                return confirm;
        return nullptr;
    }

    // Declared first and so destroyed last, after the dialog and the device list.
    PortSandbox ports;
    std::shared_ptr<DeviceList> devices;
    std::shared_ptr<ServiceDialog> dialog;
};

} // namespace ks::test
