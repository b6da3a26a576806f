#pragma once
// The page that explains the firmware update before the batch update dialog opens: what an
// update brings and its two steps. "Next" closes it and opens the dialog it was given (none when
// it comes from the batch header's "Help"); Escape and the close button only close it. Made anew
// by every openIntro and dropped from the dialog list once closed. Main thread only.
#include "ui/Content.h"
#include "ui/Dialog.h"
#include "utils/FormatedText.h"

#include <memory>
#include <string>

namespace ks {

class Button;
class CheckBox;

class UpdateIntroDialog : public Dialog {
public:
    // 800 x 544, centred.
    static Dialog::Format makeFormat();
    // Shows a new intro on top; `next` may be empty.
    static void openIntro(std::shared_ptr<Dialog> next);

    UpdateIntroDialog(std::shared_ptr<Dialog> next, Dialog::Format format);
    ~UpdateIntroDialog() override;

    void draw() override;
    void onClose() override;

    FormatedText introText;
    std::string title = "Firmware Update";
    std::shared_ptr<Content> content;
    std::shared_ptr<Button> nextButton;
    std::shared_ptr<Button> manualButton;
    // Only with the developer switch "upfwIntroDontShow".
    std::shared_ptr<CheckBox> dontShowBox;
};

} // namespace ks
