/*
 * Edits the marked device's factory settings through three windows that share one model. onOpen()
 * pauses the device's queue, makes the model, builds and sizes the windows, loads the values and
 * only then creates the controls; onClose() drops all of it and resumes the queue. In between,
 * update() runs every frame: it reloads the model and rebuilds both pages after a reported change,
 * syncs the model to the settings and then lets the windows handle input. `initialized` tells
 * whether onOpen() got that far, since the dialog can be open without settings and then has no
 * model.
 */
#include "gui/dialogs/ConfigDialog.h"

#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "core/Actions.h"
#include "draw/Draw.h"
#include "draw/FitText.h"
#include "draw/ViewStack.h"
#include "gui/dialogs/ConfigOutputContent.h"
#include "gui/dialogs/ConfigParamContent.h"
#include "ui/Button.h"
#include "ui/ScrollableWindow.h"
#include "ui/Window.h"
#include "utils/Text.h"

#include <cmath>
#include <utility>

namespace ks {

namespace {

const ColorA dialogGrey(0.159f, 0.159f, 0.159f, 1.0f);
constexpr int closeDialogAction = 2;
constexpr float buttonWidth = 147.0f;

Scrollbar::Format pageScrollbars()
{
    Scrollbar::Format bars;
    bars.normalColor = Color(0.345f, 0.345f, 0.345f);
    bars.trackColor = Color(0.159f, 0.159f, 0.159f);
    bars.hoverColor = Color(0.44f, 0.44f, 0.44f);
    bars.pressedColor = Color(0.442f, 0.442f, 0.458f);
    bars.thickness = 12.0f;
    return bars;
}

// Windows are built over the dialog's own rect members, which layout() recomputes on a resize.
std::shared_ptr<ScrollableWindow> pageWindow(Rectf& area)
{
    auto window = std::make_shared<ScrollableWindow>(area);
    window->setVerticalScrollOnly();
    window->setScrollbarFormat(pageScrollbars());
    return window;
}

} // namespace

// ---- the button row ----

ConfigMenuContent::ConfigMenuContent(Rectf& contentRect_, Rectf& windowRect_,
                                     std::shared_ptr<ConfigParamControl> model_)
    : Content(contentRect_, windowRect_), model(std::move(model_))
{
    background = dialogGrey;
}

ConfigMenuContent::~ConfigMenuContent() = default;

void ConfigMenuContent::setComponents()
{
    components.clear();
    const Button::Format format = Button::Format()
                                      .setAlign(0)
                                      .setVerticalAlign(0)
                                      .setSize(vec2(buttonWidth, 25.0f))
                                      .setColor(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
                                      .setColorHover(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
                                      .setColorPressed(dialogGrey);
    // Spreads the free width over the three gaps between 40-pixel margins. For a width of 800:
    // (800 - 588 - 80) / 3 = 44, so the step is 191, the buttons start at 40, 231, 422 and 613,
    // and the last ends at 760. The width must therefore be known before this runs.
    const float step = std::floor((viewRect.getWidth() - 4.0f * buttonWidth - 80.0f) / 3.0f) + buttonWidth;
    // Weak, so that the buttons do not keep the model alive; once it is gone a press does nothing.
    std::weak_ptr<ConfigParamControl> weak = model;
    const std::pair<const char*, void (ConfigParamControl::*)()> buttons[] = {
        {"Apply to device", &ConfigParamControl::applyChanges},
        {"Load from device", &ConfigParamControl::loadFromDevice},
        {"Load from file", &ConfigParamControl::loadFromFile},
        {"Save to file", &ConfigParamControl::saveToFile},
    };
    float x = 40.0f;
    applyButton.reset();
    for (const auto& [label, member] : buttons) {
        // A plain variable for the lambda to capture, as not every compiler accepts capturing a
        // structured binding.
        const auto action = member;
        auto run = [weak, action] {
            if (auto m = weak.lock())
                ((*m).*action)();
        };
        const vec2 at(x, 10.0f);
        const auto buttonFormat = Button::Format(format).setText(label);
        std::shared_ptr<Button> button;
        // Apply is recognised by its member pointer, not by its label or position, so the table
        // can be reordered. It alone is given applyHeld.
        if (member == &ConfigParamControl::applyChanges) {
            button = std::make_shared<Button>(contentRect, viewRect, run, at, applyHeld, buttonFormat);
            applyButton = button;
        } else {
            button = std::make_shared<Button>(contentRect, viewRect, run, at, buttonFormat);
        }
        components.push_back(button);
        x += step;
    }
    dirty = true;
}

void ConfigMenuContent::update()
{
    // Without a model nothing is held. The row and the button are marked for redrawing only when
    // the state flips, not every frame.
    const bool held = model && !model->isConfirmed();
    if (held != applyHeld) {
        applyHeld = held;
        dirty = true;
        if (applyButton)
            applyButton->dirty = true;
    }
    Content::update();
}

// ---- the dialog ----

Dialog::Format ConfigDialog::makeFormat()
{
    return Dialog::Format().setSize(vec2(0.0f)).setMinSize(vec2(800.0f, 554.0f)).setCloseOffset(vec2(12.0f, 10.0f));
}

ConfigDialog::ConfigDialog(std::shared_ptr<DeviceList> deviceList_, Dialog::Format format)
    : Dialog(format), deviceList(std::move(deviceList_))
{
    layout();
}

ConfigDialog::~ConfigDialog() = default;

void ConfigDialog::layout()
{
    updateRect();
    // At 800 x 554 this gives 270 x 420 for the parameters, 530 x 420 for the outputs and 800 x 64
    // for the buttons; the top 70 pixels stay free for the title.
    paramRect = Rectf(rect.x1, rect.y1 + 70.0f, rect.x1 + 270.0f, rect.y1 + 490.0f);
    outputRect = Rectf(rect.x1 + 270.0f, rect.y1 + 70.0f, rect.x2, rect.y1 + 490.0f);
    menuRect = Rectf(rect.x1, rect.y1 + 490.0f, rect.x2, rect.y2);
}

void ConfigDialog::resize()
{
    // The rects are kept current even while closed. They must be recomputed before the windows
    // resize, because those calls pass no new area.
    layout();
    if (!open)
        return;
    for (auto& window : windows)
        window->resize();
    closeButton.resize();
}

void ConfigDialog::onOpen()
{
    const DeviceHandleRef handle = deviceList ? deviceList->getMarkedHandle() : nullptr;
    if (!handle)
        return;
    // Paused before the settings are fetched. If there are none, the return below leaves the
    // dialog open without windows and the queue paused until onClose().
    handle->pauseQueue();
    const auto settings = handle->getFactorySettings();
    if (!settings)
        return;
    model = std::make_shared<ConfigParamControl>(settings);
    layout();

    auto paramWindow = pageWindow(paramRect);
    paramContent = std::make_shared<ConfigParamContent>(paramWindow->contentRect, paramWindow->viewRect, model);
    paramWindow->addContent(paramContent);
    windows.push_back(paramWindow);

    auto outputWindow = pageWindow(outputRect);
    outputContent = std::make_shared<ConfigOutputContent>(outputWindow->contentRect, outputWindow->viewRect, model);
    outputWindow->addContent(outputContent);
    windows.push_back(outputWindow);

    auto menuWindow = std::make_shared<SimpleWindow>(menuRect);
    menuContent = std::make_shared<ConfigMenuContent>(menuWindow->contentRect, menuWindow->viewRect, model);
    menuWindow->addContent(menuContent);
    windows.push_back(menuWindow);
    // Sizes come before controls: the button row and the outputs page both read viewRect's width
    // when they build.
    for (auto& window : windows)
        window->resize();

    // The model is filled before the pages build, since the outputs page creates its rows from
    // model->outputs.
    model->loadListOfParamsAndLastConfig();
    model->loadFromSettings();
    outputContent->setComponents();
    paramContent->setComponents();
    menuContent->setComponents();
    for (auto& window : windows)
        window->contents.setAllDirty();
    initialized = true;
}

void ConfigDialog::onClose()
{
    // The pages hold shared references to the model, so the windows and the content pointers have
    // to go as well before it is freed.
    windows.clear();
    model.reset();
    paramContent.reset();
    outputContent.reset();
    menuContent.reset();
    initialized = false;
    // No handle is found when the dialog closes because the device left; there is no queue to
    // resume then.
    if (deviceList)
        if (auto handle = deviceList->getMarkedHandle())
            handle->resumeQueue();
}

std::string ConfigDialog::configFileLabel()
{
    const auto& path = ConfigParamControl::lastConfigFilePath;
    // An empty path means that the values came from the device and not from a file.
    if (path.empty())
        return "Config file:    Device";
    // Characters are replaced before fitting, so the measured width is that of the text really
    // shown.
    return utils::fitText("Config file:    " + utils::replaceNonAscii(path.filename(), '_'), true, 208.0f, 13.0f);
}

void ConfigDialog::update()
{
    if (!open)
        return;
    // Checked before the model is touched, so a frame after the device has left does no more
    // syncing.
    if (!deviceList || !deviceList->getMarkedHandle()) {
        close();
        return;
    }
    if (takeAction(closeDialogAction)) {
        close();
        return;
    }
    if (initialized) {
        // Reloading goes before the sync below; the other way round the model's old values would
        // be written to the settings that are about to be read. The controls are rebuilt because
        // they belong to the previous outputs.
        if (model->takeChanged()) {
            model->loadFromSettings();
            paramContent->setComponents();
            outputContent->setComponents();
        }
        model->syncToSettings();
        model->configFileText = configFileLabel();
    }
    closeButton.update();
    // Input is handled after the sync, so a value edited here reaches the settings in the next
    // frame.
    for (auto& window : windows)
        window->update();
}

std::string ConfigDialog::noticeText() const
{
    return initialized && model && model->isUnconfirmed() ? unconfirmedText : std::string();
}

void ConfigDialog::draw()
{
    if (!open)
        return;
    drawBackdrop(dialogGrey);
    const std::string title = "Device configurator";
    // Centres the title: a text 200 wide in the 800 wide dialog starts 300 from the left edge.
    const float width = Draw::textWidth(title, 18.0f).x;
    Draw::text(title, vec2(rect.x1 + (rect.getWidth() - width) / 2.0f, rect.y1 + 55.0f), ColorA(1.0f, 1.0f, 1.0f, 1.0f),
               0, 18.0f);
    for (auto& window : windows)
        window->draw();
    // Under the buttons, where Apply is held.
    if (const std::string notice = noticeText(); !notice.empty())
        Draw::text(notice, vec2(menuRect.x1 + 40.0f, menuRect.y1 + 55.0f), ColorA(1.0f, 0.752f, 0.0f, 1.0f), 0,
                   13.0f);
    if (showCloseButton)
        closeButton.draw();
    ViewStack::pop();
}

} // namespace ks
