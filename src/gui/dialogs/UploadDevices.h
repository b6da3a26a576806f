#pragma once
// The upload dialog's middle page: one row per device the upload can go to. Clicks choose the
// devices that receive the upload (Shift a range from the last clicked row, Cmd one more or one
// less) and the one primary device whose banks the bank page shows; the selection lives in the
// devices, so it survives every rebuild of the rows. A row shows the device's short label or
// its state, its name (editable in place) and a bar while a show is written to it. Main thread.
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

    DeviceHandleRef handle;
    int cachedStatus = DeviceStatus::ready;
};

class UploadDevices : public Content {
public:
    UploadDevices(Rectf& contentRect, Rectf& viewRect, std::shared_ptr<DeviceList> deviceList,
                  std::shared_ptr<TrackList> trackList);
    ~UploadDevices() override;

    void refresh();
    void selectFirstIfNone();
    // Rebuilds the rows when the number of devices changed.
    void update() override;
    void resize() override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void draw() override;

    std::vector<std::shared_ptr<UploadSelectDevice>> getDeviceRows();
    void deselectAll();
    void clearPrimary();
    void selectRange(int a, int b);
    void promoteFirstSelected();
    // A device found since the rows were last built becomes the only selected and primary one.
    void restoreSelection();

    std::shared_ptr<DeviceList> deviceList;
    std::shared_ptr<TrackList> trackList;
    int anchorIndex = -1;
    int rowCount = 0;
};

} // namespace ks
