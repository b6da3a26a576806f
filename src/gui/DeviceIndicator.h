#pragma once
// One line of text with a device icon showing the connected devices. In the status bar (upload
// mode off) it shows how many devices are connected (a remote counts once it has answered) or
// that none is, a warning icon when a classic (old type) remote is connected or some device has
// out-of-date firmware, a tooltip on hover (the classic remote's upgrade note, else naming the
// out-of-date devices), and opens the device list on a click. On
// the upload dialog's bank page (upload mode on) it shows the device chosen for upload and, for a
// radio prop, whether it is in range; there it takes no mouse input and shows no tooltip or
// warning. Main thread only: it reads the device list every frame through its locking queries.
#include "ui/UiComponent.h"

#include "fw/Color.h"
#include "fw/Texture.h"

#include <memory>
#include <string>

namespace ks {

class DeviceList;
class DeviceHandle;

class DeviceIndicator : public UiComponent {
public:
    struct Format {
        int hAlign = 0;
        int vAlign = 0;
        ColorA iconColorNone{1.0f, 1.0f, 1.0f, 1.0f};
        ColorA iconColorConnected{1.0f, 1.0f, 1.0f, 1.0f};
        ColorA iconColorWarning{1.0f, 1.0f, 1.0f, 1.0f};
        ColorA textColorNone{1.0f, 1.0f, 1.0f, 1.0f};
        ColorA textColorConnected{1.0f, 1.0f, 1.0f, 1.0f};
        ColorA textColorWarning{1.0f, 1.0f, 1.0f, 1.0f};
        bool uploadMode = false;
    };

    // Draws the UiTextures icons: they must be loaded before the first draw.
    DeviceIndicator(Rectf& parentRect, Rectf& clipRect, const vec2& offset, std::shared_ptr<DeviceList> deviceList,
                    const Format& format);
    ~DeviceIndicator() override;

    void update() override;
    void draw() override;
    void resize() override;
    // Hover and tooltip; never marks the event handled.
    void mouseMove(fw::MouseEvent& event) override;
    // A left press on the hovered indicator opens the device list (status bar only).
    void mouseDown(fw::MouseEvent& event) override;

    const std::string& getText() const { return text; }
    const std::string& getTooltip() const { return tooltip; }
    const gl::TextureRef& getIcon() const { return icon; }
    const ColorA& getIconColor() const { return iconColor; }
    const ColorA& getTextColor() const { return textColor; }
    const Rectf& getWarningRect() const { return warningRect; }
    const Rectf& getIconRect() const { return iconRect; }
    // 0 plain, 1 chosen radio prop in range, 2 chosen radio prop out of range.
    int getState() const { return state; }
    bool isWarningShown();

    // Width of the device icon and of the warning icon.
    static constexpr float iconWidth = 27.0f;

private:
    void updateState();
    std::string getHandleText(DeviceHandle& handle);
    std::string getTooltipText();

    std::string text;
    std::string layoutText;
    std::string tooltip;
    Rectf iconRect;
    Rectf warningRect;
    vec2 textPos{0.0f, 0.0f};
    gl::TextureRef icon;
    ColorA iconColor;
    ColorA textColor;
    int state = 0;
    int lastState = 0;
    ColorA iconColorConnected, iconColorNone, iconColorWarning;
    ColorA textColorConnected, textColorNone, textColorWarning;
    bool uploadMode = false;
    size_t lastDeviceCount = 0;
    // The warning showed at the last update.
    bool warningShown = false;
    bool hovered = false;
    bool lastHovered = false;
    std::shared_ptr<DeviceList> deviceList;
};

} // namespace ks
