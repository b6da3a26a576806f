#pragma once
// The upload dialog: the track page, the device page and the bank page side by side, with the
// "Active:" switch above the first two. The main window makes it once and opens it on action 75
// while the show is not playing; each opening rebuilds the track and device rows, and while it
// is open the device list looks for new ports at its short interval. Closing it leaves the
// uploads running. Main thread only.
#include "ui/CheckBox.h"
#include "ui/Content.h"
#include "ui/Dialog.h"

#include <memory>

namespace ks {

class DeviceList;
class ScrollableWindow;
class SimpleWindow;
class TrackList;
class UploadBanks;
class UploadDevices;
class UploadManager;
class UploadTracks;

// The header strip: "Active:" lists only the radio props in range ("connectedDevicesOnly").
class UploadHeaderContent : public Content {
public:
    UploadHeaderContent(Rectf& contentRect, Rectf& viewRect);
    ~UploadHeaderContent() override;

    std::shared_ptr<CheckBox> checkBox;
};

class UploadDialog : public Dialog {
public:
    // 871 points wide, 50 % of the window high but at least 500.
    static Dialog::Format makeFormat();

    UploadDialog(std::shared_ptr<TrackList> trackList, std::shared_ptr<DeviceList> deviceList,
                 std::shared_ptr<UploadManager> uploadManager, Dialog::Format format);
    ~UploadDialog() override;

    void resize() override;
    void draw() override;
    void onOpen() override;
    void onClose() override;

    // Baseline starts of "Select track:" and "Select devices:".
    vec2 trackCaptionPosition() const { return tracksRect.getUpperLeft() + vec2(30.0f, -20.0f); }
    vec2 deviceCaptionPosition() const { return devicesRect.getUpperLeft() + vec2(30.0f, -20.0f); }

    Rectf tracksRect;
    Rectf devicesRect;
    Rectf banksRect;
    Rectf headerRect;
    std::shared_ptr<UploadTracks> tracksPage;
    std::shared_ptr<UploadDevices> devicesPage;
    std::shared_ptr<UploadBanks> banksPage;
    std::shared_ptr<UploadHeaderContent> headerPage;
    std::shared_ptr<DeviceList> deviceList;
    std::shared_ptr<ScrollableWindow> tracksWindow;
    std::shared_ptr<ScrollableWindow> devicesWindow;

private:
    // What the bank page's close and reopen callbacks reach.
    std::shared_ptr<std::weak_ptr<Dialog>> selfLink;
};

} // namespace ks
