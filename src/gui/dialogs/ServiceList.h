/*
 * Splits the work between two Content pages over one shared DeviceList: one for the filter
 * buttons, one for the device lines. A filter button turns its choice into filter flags through
 * select(), tells through isActive() whether that choice holds, and paints its own face. Both
 * pages take callbackRefresh from their owner, and the lines get callbackMarkedChanged besides.
 * Hover, pulse and colour state belongs to the single line, so a rebuilt line starts without it.
 */
#pragma once
// The two left-hand columns of the service dialog: the filter buttons ("All", the USB devices,
// one button per remote controller) and the device list with one line per service entry (name,
// battery, signal, firmware warning and the shows in the banks). The filter and the selection
// live in the devices, so they outlast the rebuilds of buttons and lines. Main thread only.
#include "ui/Content.h"
#include "ui/Focusable.h"
#include "ui/UiComponent.h"

#include "fw/Color.h"
#include "fw/Geometry.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

// Names are enough here, since the classes below hold these types only in shared_ptr; a source
// file that calls into them needs their full headers.
class DeviceHandle;
class DeviceList;
class RemoteDevice;
class TextArray;

// Carries the list, the callback and the colours; a subclass must supply isActive() and
// drawFace(), which have no default, and may replace select().
class ServiceFilterButton : public UiComponent {
public:
    ServiceFilterButton(Rectf& parentRect, Rectf& clipRect, const vec2& offset, std::shared_ptr<DeviceList> deviceList,
                        std::function<void()> callbackRefresh);
    ~ServiceFilterButton() override;

    void draw() override;
    void mouseDown(fw::MouseEvent& event) override;
    // Sets the list's filter flags to this button's choice.
    virtual void select();
    virtual bool isActive() = 0;

    std::shared_ptr<DeviceList> deviceList;
    std::function<void()> callbackRefresh;
    ColorA inactiveBackground{0.08f, 0.08f, 0.08f, 1.0f};
    ColorA activeBackground{0.2421f, 0.2421f, 0.2578f, 1.0f};
    ColorA inactiveForeground{0.355f, 0.355f, 0.355f, 1.0f};
    ColorA activeForeground{1.0f, 1.0f, 1.0f, 1.0f};
    // Copied from the colour declared above. Members are initialised in declaration order, so
    // moving this line over inactiveBackground would copy a colour that has no value yet.
    ColorA background = inactiveBackground;
    ColorA foreground = inactiveForeground;

protected:
    virtual void drawFace() = 0;
};

class ServiceFilterButtonAll : public ServiceFilterButton {
public:
    using ServiceFilterButton::ServiceFilterButton;
    void select() override;
    bool isActive() override;

protected:
    void drawFace() override;
};

class ServiceFilterButtonUsb : public ServiceFilterButton {
public:
    using ServiceFilterButton::ServiceFilterButton;
    void select() override;
    bool isActive() override;

protected:
    void drawFace() override;
};

class ServiceFilterButtonRemote : public ServiceFilterButton {
public:
    // Does not inherit the base constructors as the other two kinds do, because this button also
    // needs its remote from the start.
    ServiceFilterButtonRemote(Rectf& parentRect, Rectf& clipRect, const vec2& offset,
                              std::shared_ptr<DeviceList> deviceList, std::function<void()> callbackRefresh,
                              std::shared_ptr<RemoteDevice> remote);
    void select() override;
    bool isActive() override;

    // Shared ownership: the button keeps the remote object alive even after others have let go of
    // it.
    std::shared_ptr<RemoteDevice> remote;

protected:
    void drawFace() override;
};

class ServiceFilterContent : public Content {
public:
    ServiceFilterContent(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<DeviceList> deviceList,
                         std::function<void()> callbackRefresh);
    ~ServiceFilterContent() override;

    void setComponents();

    std::shared_ptr<DeviceList> deviceList;
    std::function<void()> callbackRefresh;
};

// Focusable besides UiComponent, since a line takes keyboard input for editing its name.
class ServiceListLine : public UiComponent, public Focusable {
public:
    ServiceListLine(Rectf& parentRect, Rectf& clipRect, const vec2& offset, std::shared_ptr<DeviceList> deviceList,
                    std::shared_ptr<DeviceHandle> handle, std::function<void()> callbackRefresh,
                    std::function<void()> callbackMarkedChanged);
    ~ServiceListLine() override;

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseDoubleClick(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    bool newRender() override;
    void focus() override;
    void unfocus() override;

    void updateBankNames();
    void updateName();
    void commitName();
    bool isEditing() const;
    // What a typed name may hold: a comma would cut a remote's name command, control characters
    // a device's command line.
    static std::string cleanName(const std::string& name);

    static constexpr float height = 30.0f;
    static constexpr float pulsePeriod = 0.56f;

    bool hovered = false;
    // The three backgrounds differ in alpha: 0.36 for a marked line, 0.05 for a hovered one and 0
    // for a plain one, which lets what lies beneath show through.
    ColorA markedBackground{1.0f, 1.0f, 1.0f, 0.36f};
    ColorA normalBackground{1.0f, 1.0f, 1.0f, 0.0f};
    ColorA hoverBackground{0.0f, 0.0f, 0.0f, 0.05f};
    ColorA availableText{1.0f, 1.0f, 1.0f, 1.0f};
    ColorA unavailableText{0.44f, 0.44f, 0.44f, 1.0f};
    ColorA currentBackground = normalBackground;
    ColorA currentText = availableText;
    ColorA iconTint{1.0f, 0.752f, 0.0f, 1.0f};
    std::shared_ptr<TextArray> nameField;
    std::shared_ptr<DeviceList> deviceList;
    std::shared_ptr<DeviceHandle> handle;
    std::function<void()> callbackRefresh;
    std::function<void()> callbackMarkedChanged;
    std::vector<std::string> bankNames;
    std::vector<std::string> bankLabels;
    std::string lastName;
    bool firmwareOutOfDate = false;
    float nameWidth = 220.0f;
    Rectf signalRect;
    Rectf batteryRect;
    Rectf warningRect;
    bool pulsing = false;
    // Alpha 0 together with pulsing = false: a new line shows no pulse until one is started.
    ColorA pulseColor{1.0f, 1.0f, 1.0f, 0.0f};
    double pulseStart = 0.0;
};

class ServiceListContent : public Content {
public:
    ServiceListContent(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<DeviceList> deviceList,
                       std::function<void()> callbackRefresh, std::function<void()> callbackMarkedChanged);
    ~ServiceListContent() override;

    void setComponents();
    void updateLayout();
    void resize() override;
    void draw() override;
    // Hands out a vector of its own with owning pointers, so a caller can keep walking it while
    // setComponents() replaces the lines.
    std::vector<std::shared_ptr<ServiceListLine>> lines() const;

    std::shared_ptr<DeviceList> deviceList;
    int lineCount = 0;
    std::function<void()> callbackRefresh;
    std::function<void()> callbackMarkedChanged;
    // Under the headings "Show 1" to "Show 4".
    std::array<Rectf, 4> showColumns;
};

} // namespace ks
