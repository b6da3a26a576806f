#pragma once
// "Device configurator": the parameters page on the left, the outputs page on the right and a row
// of four buttons below ("Apply to device", "Load from device", "Load from file", "Save to file"),
// all over one ConfigParamControl made from the factory settings of the device marked in the
// service list when the dialog opens, and dropped when it closes. While it is open the remote of
// a radio prop keeps its command queue paused. It closes by itself when no device is marked any
// more (the device left). Built once by the main window and shown on action 76. Main thread only.
#include "gui/ConfigParamControl.h"
#include "ui/Button.h"
#include "ui/Content.h"
#include "ui/Dialog.h"

#include <memory>

namespace ks {

class ConfigOutputContent;
class ConfigParamContent;
class DeviceList;

// The row of the four buttons. "Apply to device" is held while the values shown are not
// confirmed by a read of the device.
class ConfigMenuContent : public Content {
public:
    ConfigMenuContent(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<ConfigParamControl> model);
    ~ConfigMenuContent() override;

    void setComponents();
    void update() override;

    std::shared_ptr<ConfigParamControl> model;
    std::shared_ptr<Button> applyButton;
    bool applyHeld = false;
};

class ConfigDialog : public Dialog {
public:
    // 800 x 554 whatever the window's size, close button at (12, 10).
    static Dialog::Format makeFormat();

    ConfigDialog(std::shared_ptr<DeviceList> deviceList, Dialog::Format format);
    ~ConfigDialog() override;

    void resize() override;
    void update() override;
    void draw() override;
    void onOpen() override;
    void onClose() override;

    // The configuration source as the parameters page shows it.
    static std::string configFileLabel();
    // Under the title while the values shown are not confirmed by the device; empty otherwise.
    std::string noticeText() const;
    static constexpr const char* unconfirmedText =
        "Not confirmed by the device: the last read failed. Load from device to read it again.";

    Rectf paramRect;
    Rectf outputRect;
    Rectf menuRect;
    std::shared_ptr<DeviceList> deviceList;
    std::shared_ptr<ConfigParamControl> model;
    std::shared_ptr<ConfigParamContent> paramContent;
    std::shared_ptr<ConfigOutputContent> outputContent;
    std::shared_ptr<ConfigMenuContent> menuContent;
    bool initialized = false;

private:
    void layout();
};

} // namespace ks
