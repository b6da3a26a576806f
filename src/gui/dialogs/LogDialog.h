#pragma once
// A titled list of log lines in a scrolling window, with "Save..." to write them to a text file.
// Each open() makes a new dialog that disposes of itself when closed; the batch firmware update
// opens one per device log. The lines are a copy taken at opening. Main thread only.
#include "ui/Button.h"
#include "ui/Content.h"
#include "ui/Dialog.h"
#include "ui/FormatedPage.h"
#include "ui/ScrollableWindow.h"
#include "utils/FormatedText.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class LogContent : public Content {
public:
    LogContent(Rectf& parent, Rectf& clip, std::vector<std::string> lines);
    ~LogContent() override;

    void draw() override;

    FormatedText formatedText;
    // Indent and line height of each line.
    vec2 textLayout{30.0f, 20.0f};
    std::shared_ptr<FormatedPage> page;
};

class LogDialog : public Dialog {
public:
    // 500 x 400 whatever the window size.
    static Dialog::Format makeFormat();
    // Creates, shows and lists a new dialog; the list keeps it until it is closed.
    static void open(std::string title, std::vector<std::string> lines);

    LogDialog(std::string title, std::vector<std::string> lines, Dialog::Format format);
    ~LogDialog() override;

    void resize() override;
    void draw() override;
    // Marks the dialog for removal from the list.
    void onClose() override;

    // The title without its last three characters (" log"), then the local time as
    // "YYYY-MM-DD HH.MM.SS" and ".log", reduced to a name that stays inside its folder.
    static std::string proposedFileName(const std::string& title, const std::string& timestamp);
    // Asks where to save, starting in the data folder, and writes every line followed by a line
    // feed; a file that cannot be written is told in the status line.
    void saveToFile();
    // The lines written to `path`; false when it could not be written.
    bool writeLines(const std::filesystem::path& path) const;

    std::vector<std::string> lines;
    std::string title;
    Rectf logRect;
    Rectf footerRect;
    std::shared_ptr<ScrollableWindow> logWindow;
    std::shared_ptr<LogContent> logContent;
    std::shared_ptr<SimpleWindow> footerWindow;
    std::shared_ptr<Content> footerContent;
    std::shared_ptr<Button> saveButton;
};

} // namespace ks
