#pragma once
// "Upload Audio": the music files kept in the file memory of the remote behind the marked device
// handle. Built once by the main window and reopened on action 78; each opening builds a fresh
// page (which asks the remote for its file list), closing drops it. The dialog closes itself
// once no marked handle with a remote is left. Main thread only.
#include "ui/Dialog.h"

#include <memory>

namespace ks {

class DeviceList;
class MusicContent;
class RemoteDevice;

class MusicDialog : public Dialog {
public:
    // 700 x 510 points, whatever the window's size.
    static Dialog::Format makeFormat();

    MusicDialog(std::shared_ptr<DeviceList> devices, Dialog::Format format);
    ~MusicDialog() override;

    void resize() override;
    void update() override;
    void draw() override;
    void onOpen() override;
    void onClose() override;

    // The open page; null while closed.
    std::shared_ptr<MusicContent> getContent() const;

    std::shared_ptr<DeviceList> devices;
    // The page's window: the dialog less 70 points on top and 10 at the bottom.
    Rectf windowRect;

private:
    std::shared_ptr<RemoteDevice> markedRemote();
};

} // namespace ks
