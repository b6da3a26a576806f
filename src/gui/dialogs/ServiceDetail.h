#pragma once
// The service dialog's right-hand column: the base of its detail pages, each a passive view over
// the marked device's handle, and the page shown while nothing is marked. Main thread only.
#include "ui/Button.h"
#include "ui/Content.h"
#include "ui/SimpleText.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace ks {

class Button;
class DeviceHandle;
class DeviceList;
class ImgButton;
class SimpleText;
class UpdateFwManager;

class ServiceDetailContent : public Content {
public:
    ServiceDetailContent(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<DeviceList> deviceList,
                         std::shared_ptr<UpdateFwManager> updateFwManager, std::string& pageTitle);
    ~ServiceDetailContent() override;

    void update() override;
    void resize() override;
    void draw() override;
    // Builds the page for the handle marked now.
    virtual void init();

    // Whether the handle's device opens the configurator without the password.
    static bool isFreelyConfigurable(DeviceHandle& handle);
    // The configuration password: the setting, or the built-in one while the setting is empty.
    static std::string configurationPassword();
    // "Device Config": the configurator at once, or after the password.
    void openConfiguration();

    std::shared_ptr<DeviceList> deviceList;
    // Starts the update of the shown device from its firmware icon.
    std::shared_ptr<UpdateFwManager> updateFwManager;
    std::shared_ptr<DeviceHandle> handle;
    // The dialog's heading over the column; the page writes it.
    std::string* pageTitle;
    vec2 startPos;
    vec2 topPos{7.0f, 2.0f};
    vec2 bottomPos{7.0f, 2.0f};
    bool buttonsBlocked = false;
    std::shared_ptr<SimpleText> hardwareLabel;
    std::shared_ptr<SimpleText> firmwareLabel;
    std::string firmwareText;
    std::shared_ptr<ImgButton> updateButton;
    std::shared_ptr<Button> formatButton;
    std::shared_ptr<Button> configButton;
    std::string memoryText;
    std::string deviceText;
    std::string hardwareText;
    std::string runTimeText;
    std::string progressText;
    std::string batteryText;

protected:
    // Rows 30 px apart; a label 8 px below its row. `bottom`: measured from the page's bottom.
    void addDeviceLabel(vec2 pos);
    void addHardwareLabel(vec2 pos);
    // A firmware row: its label bound to `text` and its update icon, both added to the page.
    std::pair<std::shared_ptr<SimpleText>, std::shared_ptr<ImgButton>> createFirmwareInfo(vec2 pos, std::string& text);
    void addFirmwareInfo(vec2 pos);
    // The firmware update icon (hidden ones too, like the STM chip's) at `offset`, not yet added.
    std::shared_ptr<ImgButton> makeUpdateIcon(vec2 offset);
    void addMemoryInfo(vec2 pos);
    void addRunTimeLabel(vec2 pos);
    void addProgressLabel(vec2 pos);
    void addBatteryLabel(vec2 pos);
    void addConfigButton(vec2 pos, bool bottom);
    void addPingButton(vec2 pos, bool bottom);
    void addEraseChipButton(vec2 pos, bool bottom);
    void updateDeviceText();
    void updateHardwareText();
    void updateFirmwareText();
    // Text and colours of one firmware row; a radio prop's icon shows while it is in its group
    // or has told its product code.
    void updateFirmwareInfo(SimpleText* label, ImgButton* button, std::string& text, const std::string& newText,
                            bool outdated);
    void updateMemoryText();
    void updateRunTimeText();
    // A fifth-generation pixel prop's running operation; other devices keep the text.
    void updateProgressText();
    void updateBatteryText();
    // Discards the rows and takes the marked handle; false without one.
    bool beginInit();
    void drawPage();
    // 147 x 25, left-aligned, anchored to the page's top or bottom.
    static Button::Format serviceFormat(const std::string& label, bool bottom);
    // A one-line label starting `x` points from the page's left edge that ends in "..." (whole in
    // its tooltip) where it would pass `right`: the page's usable width, or an icon beside it.
    static SimpleText::Format lineFormat(float x, float right = usableRight);
    // Where the page's texts end: the column less its scroll bar and a margin.
    static constexpr float usableRight = 186.0f;
    // Where an update icon sits right of its row's start.
    static constexpr float iconOffset = 127.0f;
    // A button that acts as inactive while `buttonsBlocked` is set.
    std::shared_ptr<Button> makeBlockableButton(const std::string& label, std::function<void()> click, vec2 pos,
                                                bool bottom);

private:
    // The update icons' click: the shown device goes to the firmware update.
    void firmwareIconClicked();
};

class ServiceDetailEmpty : public ServiceDetailContent {
public:
    using ServiceDetailContent::ServiceDetailContent;

    void init() override;
    void draw() override;

    static constexpr const char* text = "No device selected";
};

} // namespace ks

namespace ks {

// A pixel prop on USB.
class ServiceDetailZpoi : public ServiceDetailContent {
public:
    using ServiceDetailContent::ServiceDetailContent;

    void init() override;
    void update() override;
    void draw() override;
};

// An RQ2 device on USB.
class ServiceDetailRq2 : public ServiceDetailContent {
public:
    using ServiceDetailContent::ServiceDetailContent;

    void init() override;
    void update() override;
    void draw() override;

    int lastBufferSize = -1;
};

} // namespace ks
