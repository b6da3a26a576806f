#pragma once
// The update dialog: tells that a newer release exists, shows its version, release date and
// change log (read from the update check every frame), and offers "Download" (the release page
// in the web browser) and "Not now" (no offer for a week), with a check box for early test
// releases. Built once by the main window and reopened on action 73. Main thread only.
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/Content.h"
#include "ui/Dialog.h"
#include "ui/ScrollableWindow.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class UpdateChecker;

// The change log, wrapped to the visible width and laid out again whenever it changes.
class UpdateCheckerChangelogContent : public Content {
public:
    UpdateCheckerChangelogContent(Rectf& parent, Rectf& clip, std::shared_ptr<UpdateChecker> updateChecker);
    ~UpdateCheckerChangelogContent() override;

    void update() override;
    void draw() override;

    // The display lines of `text` for lines at most `maxWidth` wide at size 13: paragraphs end
    // at line feeds, words at blanks; a word wider than the width stands alone. Non-ASCII runs
    // are measured as one "_".
    static std::vector<std::string> wrapLines(const std::string& text, float maxWidth);
    void layoutText();

    std::string changelogText;
    std::shared_ptr<UpdateChecker> updateChecker;
    std::vector<std::string> lines;
    float lineSpacing = 18.0f;
};

// The check box and the two answers.
class UpdateCheckerFooterContent : public Content {
public:
    UpdateCheckerFooterContent(Rectf& parent, Rectf& clip, std::shared_ptr<UpdateChecker> updateChecker,
                               std::function<void()> closeCallback);
    ~UpdateCheckerFooterContent() override;

    // Opens the release page when it is an http or https address (anything else is only
    // logged), then closes the dialog.
    void download();
    // Puts the offer off for a week from today, then closes the dialog.
    void notNow();

    std::shared_ptr<UpdateChecker> updateChecker;
    std::function<void()> closeCallback;
    std::shared_ptr<CheckBox> devCheckBox;
    std::shared_ptr<Button> downloadButton;
    std::shared_ptr<Button> notNowButton;
};

class UpdateCheckerDialog : public Dialog {
public:
    // 620 x 605 whatever the window size.
    static Dialog::Format makeFormat();

    UpdateCheckerDialog(std::shared_ptr<UpdateChecker> updateChecker, Dialog::Format format);
    ~UpdateCheckerDialog() override;

    void resize() override;
    void draw() override;

    // One header line as draw() writes it.
    struct HeaderText {
        std::string text;
        // Left end of the baseline.
        vec2 baseline;
        float fontSize = 13.0f;
    };
    // The header texts with the checker's current values.
    std::vector<HeaderText> headerTexts() const;

    std::shared_ptr<UpdateChecker> updateChecker;
    // The 420-point column: header texts, change log, footer.
    Rectf headerRect;
    Rectf changelogRect;
    Rectf footerRect;
    std::shared_ptr<ScrollableWindow> changelogWindow;
    std::shared_ptr<UpdateCheckerChangelogContent> changelogContent;
    std::shared_ptr<SimpleWindow> footerWindow;
    std::shared_ptr<UpdateCheckerFooterContent> footerContent;
};

} // namespace ks
