#pragma once
// The upload dialog's right page: the four memory banks of the primary device with the names
// of the shows they hold ("Unknown" for a bank the device did not tell), the device's message
// (wrapped to the page; when even that does not fit, cut with dots and shown whole as the
// tooltip), its status line and "Format Memory". Choosing a
// bank (its row or the keys 1 to 4) uploads the chosen track to every selected device and
// makes it the current bank; a bank row's "Erase" asks, then empties that bank on every selected
// device.
// Main thread only; the device values it shows are read once per frame.
#include "comm/DeviceHandle.h"
#include "ui/Button.h"
#include "ui/Content.h"
#include "ui/UiComponent.h"

#include "fw/Color.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class DeviceIndicator;
class MemoryIndicator;
class DeviceList;
class UploadManager;

class UploadSelectBank : public UiComponent {
public:
    UploadSelectBank(Rectf& parentRect, Rectf& clipRect, const vec2& offset, int bank, const Color& color,
                     std::shared_ptr<UploadManager> uploadManager, std::shared_ptr<DeviceList> deviceList);
    ~UploadSelectBank() override;

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    bool newRender() override;

    // "Erase" asks first; confirmed, the bank is erased on every selected device.
    void confirmErase();
    // The primary device's name for the bank; empty without one.
    std::string getBankName();
    // The primary device told what the bank holds (true without one).
    bool isKnown();
    bool isEmpty();
    // The colour the square is filled with now.
    Color squareColor();
    const std::string& shownText() const;

    int bank = 0;
    Color color;
    std::shared_ptr<UploadManager> uploadManager;
    std::shared_ptr<DeviceList> deviceList;
    Color normalColor{0.22f, 0.22f, 0.22f};
    Color hoverColor{0.44f, 0.44f, 0.44f};
    Color pressedColor{0.66f, 0.66f, 0.66f};
    vec2 size{0.0f, 27.0f};
    Rectf labelRect;
    Rectf squareRect;
    vec2 textPosition{0.0f, 0.0f};
    float labelWidth = 0.0f;
    std::string fullName;
    std::string shownName;
    bool hasName = false;
    bool known = true;
    // The shown name, the square and Erase are worked out again at the next update (a new width).
    bool refit = true;
    bool hovered = false;
    bool pressed = false;
    std::shared_ptr<Button> eraseButton;
};

class UploadBanks : public Content {
public:
    UploadBanks(Rectf& contentRect, Rectf& viewRect, std::shared_ptr<UploadManager> uploadManager,
                std::shared_ptr<DeviceList> deviceList, std::function<void()> closeDialog,
                std::function<void()> reopenDialog);
    ~UploadBanks() override;

    void update() override;
    // 1 to 4 upload to banks 0 to 3, shown rows or not.
    void keyDown(fw::KeyEvent& event) override;
    void draw() override;
    // Asks first; the device primary when the user confirms is formatted.
    void formatMemory();

    // Tooltip of the message when it did not fit.
    void mouseMove(fw::MouseEvent& event) override;

    // The text under the rows: the device's message, or the USB hint for a radio prop.
    std::string getShownMessage();
    // The lines the shown message is drawn in, and where the first one's baseline starts.
    const std::vector<std::string>& getMessageLines() const { return messageLines; }
    vec2 messageOrigin() const;
    // The area the message lines take.
    Rectf messageRect() const;
    // The message did not fit in full: its last line ends in dots.
    bool isMessageCut() const { return messageCut; }

    // The primary device when the device list has none: a device that left while it was being
    // written to, whose row the device page keeps (set by the dialog).
    std::function<DeviceHandleRef()> departedPrimary;

    std::shared_ptr<UploadManager> uploadManager;
    std::shared_ptr<DeviceList> deviceList;
    std::function<void()> closeDialog;
    std::function<void()> reopenDialog;
    std::vector<std::shared_ptr<UploadSelectBank>> bankRows;
    std::shared_ptr<Button> formatButton;
    // The primary device's used memory, under the "Memory usage:" caption.
    std::shared_ptr<MemoryIndicator> memoryIndicator;
    std::shared_ptr<DeviceIndicator> deviceIndicator;
    DeviceHandleRef primary;
    std::string message;
    std::string lastMessage;
    bool formatShown = false;
    vec2 messagePosition{30.0f, 225.0f};
    vec2 memoryCaptionPosition{30.0f, -99.0f};
    static constexpr float messageLinePitch = 16.0f;
    // The message while devices are connected and none is chosen: only a click chooses one.
    static constexpr const char* noDeviceChosenText = "No device chosen: click the devices the show goes to.";

private:
    // Breaks the shown message into the lines that fit the page.
    void layoutMessage();

    std::vector<std::string> messageLines;
    std::string laidOutMessage;
    float laidOutWidth = -1.0f;
    float laidOutHeight = -1.0f;
    bool messageCut = false;
};

} // namespace ks
