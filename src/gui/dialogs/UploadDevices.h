#pragma once
// The upload dialog's middle page: one row per device the upload can go to. Clicks choose the
// devices that receive the upload (Shift a range from the last clicked row, Cmd one more or one
// less) and the one primary device whose banks the bank page shows; the selection lives in the
// devices, so it survives every rebuild of the rows. A row shows the device's short label or
// its state, its name (editable in place) and a bar while a show is written to it. A device
// that leaves while a show is on its way to it keeps its row, marked with the warning, until the
// dialog opens again or the prop comes back (its live row then takes its choice): the row tells
// that the upload failed and why (its tooltip, and the bank page while it is primary). Only a click
// chooses a device. Main thread.
#include "comm/DeviceHandle.h"
#include "gui/dialogs/UploadSelectHandle.h"
#include "ui/Content.h"

#include "fw/Texture.h"

#include <memory>
#include <string>
#include <vector>

namespace ks {

class DeviceList;
class TrackList;

class UploadSelectDevice : public UploadSelectHandle {
public:
    UploadSelectDevice(Rectf& parentRect, Rectf& clipRect, const vec2& offset, DeviceHandleRef handle);
    ~UploadSelectDevice() override;

    void update() override;
    // Only devices that can take a name start editing.
    void mouseDoubleClick(fw::MouseEvent& event) override;
    // A departed row's tooltip tells what became of the upload.
    void mouseMove(fw::MouseEvent& event) override;

    bool isPrimary() override;
    bool isSelected() override;
    int getUploadBank() override;
    int getProgress() override;
    void onClick() override;
    // Sends a changed name, without control characters; an unchanged one sends nothing.
    void commitName() override;
    std::string getName() override;
    std::string getBoxText() override;
    bool isInProgress() override;
    void drawBox(const ColorA& textColor) override;
    void getColors(Color& background, Color& box, Color& text) override;

    // The state picture the box shows instead of text; empty for a text.
    gl::TextureRef getBoxPicture() const;
    // What a departed row tells: the device's message ("Upload to Bank 1 failed: ..."), or that
    // it was disconnected.
    std::string getDepartureText();

    DeviceHandleRef handle;
    int cachedStatus = DeviceStatus::ready;
    // The device is waiting for its show or taking it (seen while it was still connected).
    bool transferring = false;
    // The device left during an upload; the row stays, dimmed, and takes no clicks.
    bool departed = false;
};

class UploadDevices : public Content {
public:
    UploadDevices(Rectf& contentRect, Rectf& viewRect, std::shared_ptr<DeviceList> deviceList,
                  std::shared_ptr<TrackList> trackList);
    ~UploadDevices() override;

    // Rebuilds the rows; the rows of departed devices go (the dialog opens again). Chooses
    // nothing: the devices chosen are those the performer clicked that are still listed, or none.
    void refresh();
    // Rebuilds the rows when the number of devices changed; a device that came or went changes
    // no choice.
    void update() override;
    void resize() override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void draw() override;

    // The rows of the devices the device list offers now, in its order.
    std::vector<std::shared_ptr<UploadSelectDevice>> getDeviceRows();
    // The rows of devices that left during an upload, after the others.
    std::vector<std::shared_ptr<UploadSelectDevice>> getDepartedRows();
    // The departed device that was primary when it left; null when none is.
    DeviceHandleRef getDepartedPrimary();
    void deselectAll();
    void clearPrimary();
    void selectRange(int a, int b);
    void promoteFirstSelected();

    std::shared_ptr<DeviceList> deviceList;
    std::shared_ptr<TrackList> trackList;
    int anchorIndex = -1;
    // Rows of the devices the device list offers (departed ones not counted).
    int rowCount = 0;

private:
    // Rebuilds the rows; `keepDeparted` (the dialog is open): rows of devices that left during an
    // upload stay, until the prop comes back. No device is chosen by arriving.
    void rebuild(bool keepDeparted);
    // The live handle of the prop `gone` stands for, back under a new device: a pixel prop told by
    // comm/PropTrace.h, a radio prop by its radio address; null when none, or several, can be it.
    static DeviceHandleRef findReturned(DeviceHandle& gone, const std::vector<DeviceHandleRef>& handles);
    // The prop's choice (selected, primary) goes with it from its departed row to its live one.
    static void takeChoice(DeviceHandle& gone, DeviceHandle& back);
};

} // namespace ks
