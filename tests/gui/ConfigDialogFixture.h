#pragma once
// Device configurator tests: the dialog on a 1280 x 800 window over a device list that has found
// the simulated devices the test plugged in, with the device to configure marked as the service
// list marks it. Frames run the dialogs' update and draw on the headless context.
#include "ConfigRig.h"
#include "ui/DialogFixture.h"

#include "comm/ConfigMessageQueue.h"
#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "core/SettingsValues.h"
#include "draw/Draw.h"
#include "draw/UiTextures.h"
#include "gui/ConfigStatusIndicator.h"
#include "gui/dialogs/ConfigDialog.h"
#include "gui/dialogs/ConfigOutputContent.h"
#include "gui/dialogs/ConfigParamContent.h"
#include "sim/Rq2Sim.h"
#include "support/PortSandbox.h"
#include "support/Waiting.h"
#include "ui/Button.h"
#include "ui/TextArray.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks::test {

class ConfigDialogFixture : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        if (HasFatalFailure())
            return;
        UiTextures::load();
        setTarget(ivec2(1280, 800));
        connectedDevicesOnly = false;
    }

    void TearDown() override
    {
        if (dialog && dialog->isOpen())
            dialog->close();
        dialog.reset();
        devices.reset();
        DialogFixture::TearDown();
    }

    // A simulated RQ2 device with the configurator's parameter set, plugged in.
    sim::Rq2Sim& plugRq2(const std::map<std::string, std::string>& params = rq2ConfigParams())
    {
        rq2 = std::make_unique<sim::Rq2Sim>();
        rq2->setParams(params);
        rq2->plugIn();
        return *rq2;
    }

    // A list that has found `count` service entries, each ready.
    void discover(size_t count)
    {
        DeviceList::Options options;
        options.startPolling = false;
        devices = std::make_shared<DeviceList>(std::move(options));
        ASSERT_TRUE(waitFor([&] {
            devices->checkDevices();
            auto handles = devices->getServiceHandles();
            return handles.size() == count && std::all_of(handles.begin(), handles.end(), [](const auto& h) {
                       return h->getName() != "Not init" && !h->isPortBusy();
                   });
        }));
    }

    // Marks the first service entry that `pick` accepts, as a click on its line does.
    DeviceHandleRef mark(const std::function<bool(const DeviceHandleRef&)>& pick)
    {
        for (const auto& handle : devices->getServiceHandles())
            if (pick(handle)) {
                devices->unmarkAll();
                handle->mark();
                return handle;
            }
        return nullptr;
    }

    void open()
    {
        if (!dialog) {
            dialog = std::make_shared<ConfigDialog>(devices, ConfigDialog::makeFormat());
            Dialog::registerOpen(dialog);
        }
        dialog->reopen();
        step();
    }

    // A frame: the dialogs' update and draw.
    void step()
    {
        Dialog::List list = frame();
        Dialog::drawAll(list);
        Draw::flush();
    }
    bool stepUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        return waitFor(
            [&] {
                step();
                return condition();
            },
            limit);
    }

    void clickAt(vec2 at)
    {
        Dialog::List list = Dialog::openDialogs();
        auto press = leftPressAt(int(at.x), int(at.y));
        Dialog::mouseDownAll(list, press);
        auto release = releaseAt(int(at.x), int(at.y));
        Dialog::mouseUpAll(list, release);
    }
    void click(const UiComponent& component) { clickAt(component.rect.getCenter()); }
    void key(int code, char32_t ch = 0)
    {
        Dialog::List list = Dialog::openDialogs();
        fw::KeyEvent event(code, ch, 0, 0);
        Dialog::keyDownAll(list, event);
    }
    // Clicks into a field, replaces its text by typing and presses Enter.
    void type(const TextArray& field, const std::string& text)
    {
        clickAt(field.boxRect().getCenter());
        key(fw::key::End);
        for (int i = 0; i < 40; ++i)
            key(fw::key::Backspace);
        for (char c : text)
            key(c, static_cast<char32_t>(c));
        key(fw::key::Return);
        step();
    }

    // The button of the menu row with `label`.
    std::shared_ptr<Button> menuButton(const std::string& label)
    {
        for (const auto& c : dialog->menuContent->components)
            if (auto b = std::dynamic_pointer_cast<Button>(c); b && b->label.text == label)
                return b;
        return nullptr;
    }
    template <typename T>
    std::vector<std::shared_ptr<T>> componentsOf(const Content& page)
    {
        std::vector<std::shared_ptr<T>> out;
        for (const auto& c : page.components)
            if (auto t = std::dynamic_pointer_cast<T>(c))
                out.push_back(t);
        return out;
    }
    // Top-left corner of a component in its page.
    static vec2 placeOf(const UiComponent& component, const Content& page)
    {
        return component.rect.getUpperLeft() - page.contentRect.getUpperLeft();
    }
    std::vector<std::string> statusTexts() const
    {
        std::vector<std::string> out;
        if (dialog && dialog->model)
            for (const auto& line : dialog->model->messages->getLines())
                out.push_back(line.text);
        return out;
    }
    // A status line seen since `seen` was last emptied, read every frame from the shared queue.
    bool sawLine(const std::shared_ptr<ConfigMessageQueue>& queue, const std::string& text)
    {
        for (const auto& line : queue->getLines())
            seen.push_back(line.text);
        return std::find(seen.begin(), seen.end(), text) != seen.end();
    }

    PortSandbox ports;
    std::unique_ptr<sim::Rq2Sim> rq2;
    std::shared_ptr<DeviceList> devices;
    std::shared_ptr<ConfigDialog> dialog;
    std::vector<std::string> seen;
};

} // namespace ks::test
