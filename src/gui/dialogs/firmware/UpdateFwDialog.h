#pragma once
// The dialog of the firmware update wizard: one page over the whole 800 x 544 dialog. The main
// window makes it once, reopens it on action 74 and closes it on action 7; opening and closing
// tell the device list (faster polling while open) and the manager (which aborts a radio-prop
// update left in the middle). Main thread only.
#include "ui/Dialog.h"

#include <memory>

namespace ks {

class UpdateFwContent;
class UpdateFwManager;

class UpdateFwDialog : public Dialog {
public:
    // 800 x 544, centred.
    static Dialog::Format makeFormat();

    UpdateFwDialog(std::shared_ptr<UpdateFwManager> manager, Dialog::Format format);
    ~UpdateFwDialog() override;

    void resize() override;
    void draw() override;
    void onOpen() override;
    void onClose() override;

    std::shared_ptr<UpdateFwContent> content;
    std::shared_ptr<UpdateFwManager> manager;
};

} // namespace ks
