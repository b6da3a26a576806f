#pragma once
// The about box: the application's name and version, the build date, the installed firmware
// package, the copyright and developer lines, and "Save last log...", which copies the previous
// run's log to a place the user chooses. Built once by the main window and reopened on
// action 68. Main thread only.
#include "ui/Button.h"
#include "ui/Content.h"
#include "ui/Dialog.h"
#include "ui/ScrollableWindow.h"

#include <memory>

namespace ks {

class About : public Content {
public:
    About(Rectf& parent, Rectf& clip);
    ~About() override;

    // The newest log but one in "logs" of the data folder, saved where the user chooses; an
    // existing file is never replaced and a failed copy is told in the status line.
    static void saveLastLog();

    std::shared_ptr<Button> saveLogButton;
};

class AboutDialog : public Dialog {
public:
    // 400 x 295 whatever the window size.
    static Dialog::Format makeFormat();

    explicit AboutDialog(Dialog::Format format);
    ~AboutDialog() override;

    std::shared_ptr<ScrollableWindow> window;
    std::shared_ptr<About> content;
};

} // namespace ks
