#pragma once
// The keyboard-shortcut help: the text "helpMac.txt" of the application's assets, read once,
// shown unformatted in a window that scrolls vertically only. A missing or unreadable file
// gives an empty page. Built once by the main window and reopened on action 70. Main thread.
#include "ui/Content.h"
#include "ui/Dialog.h"
#include "ui/ScrollableWindow.h"

#include <memory>
#include <string>

namespace ks {

class Help : public Content {
public:
    Help(Rectf& parent, Rectf& clip);
    ~Help() override;

    void draw() override;

    float lineHeight = 0.0f;
    vec2 textMargin{25.0f, 20.0f};
    std::string helpText;
};

class HelpDialog : public Dialog {
public:
    // 400 x 500 with the close button at (25, 15).
    static Dialog::Format makeFormat();

    explicit HelpDialog(Dialog::Format format);
    ~HelpDialog() override;

    std::shared_ptr<ScrollableWindow> window;
    std::shared_ptr<Help> content;
};

} // namespace ks
