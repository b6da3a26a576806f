/*
 * Shows a fixed list of text lines under a title and lets the user save them. open creates a new
 * dialog for each log; the dialog keeps the lines for saving, while its content lays them out once
 * for display, so later log output does not appear. Saving runs from the footer button through a
 * proposed file name and the file chooser to writeLines.
 */
#include "gui/dialogs/LogDialog.h"

#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "gui/FileChoosers.h"
#include "utils/Time.h"

#include "fw/Log.h"

#include <algorithm>
#include <fstream>

namespace ks {

namespace fs = std::filesystem;

namespace {

const ColorA panelGrey{0.159f, 0.159f, 0.159f, 1.0f};

} // namespace

// ---- content ----

LogContent::LogContent(Rectf& parent, Rectf& clip, std::vector<std::string> lines) : Content(parent, clip)
{
    background = panelGrey;
    float height = 0.0f;
    for (const std::string& line : lines) {
        formatedText.addLine(line, 0, 13.0f, textLayout.y, textLayout.x);
        // A line may contain line breaks of its own: one with two breaks takes three rows.
        height += textLayout.y * static_cast<float>(1 + std::count(line.begin(), line.end(), '\n'));
    }
    // The height is set before the text page is made on this rectangle, with 20 points to spare
    // below the text.
    contentRect.y2 = contentRect.y1 + height + 20.0f;
    size = vec2(contentRect.getWidth(), height + 20.0f);
    page = std::make_shared<FormatedPage>(contentRect, viewRect, vec2(0.0f, 3.0f), &formatedText);
    components.push_back(page);
    resize();
}

LogContent::~LogContent() = default;

void LogContent::draw()
{
    if (!active)
        return;
    Draw::rect(viewRect, background);
    page->draw();
}

// ---- dialog ----

Dialog::Format LogDialog::makeFormat()
{
    return Dialog::Format().setSize(vec2(0.0f)).setMinSize(vec2(500.0f, 400.0f));
}

// The pointer is not kept here, so after this call the dialog's lifetime no longer depends on the
// caller.
void LogDialog::open(std::string title, std::vector<std::string> lines)
{
    std::make_shared<LogDialog>(std::move(title), std::move(lines), makeFormat())->show();
}

LogDialog::LogDialog(std::string title_, std::vector<std::string> lines_, Dialog::Format format)
    : Dialog(format), lines(std::move(lines_)), title(std::move(title_))
{
    // Fills logRect and footerRect, on which the two windows below are built.
    resize();
    logWindow = std::make_shared<ScrollableWindow>(logRect);
    logWindow->setVerticalScrollOnly();
    Scrollbar::Format bars;
    bars.normalColor = Color(0.22f, 0.22f, 0.22f);
    bars.trackColor = Color(0.159f, 0.159f, 0.159f);
    bars.hoverColor = Color(0.44f, 0.44f, 0.44f);
    bars.pressedColor = Color(0.442f, 0.442f, 0.458f);
    bars.thickness = 12.0f;
    logWindow->setScrollbarFormat(bars);
    // Uses the member, because the parameter lines_ has already been moved from.
    logContent = std::make_shared<LogContent>(logWindow->contentRect, logWindow->viewRect, lines);
    logWindow->addContent(logContent);
    windows.push_back(logWindow);

    footerWindow = std::make_shared<SimpleWindow>(footerRect);
    footerContent = std::make_shared<Content>(footerWindow->contentRect, footerWindow->viewRect);
    footerContent->background = panelGrey;
    footerWindow->addContent(footerContent);
    windows.push_back(footerWindow);

    Button::Format b;
    b.setText("Save...")
        .setSize(vec2(60.0f, 20.0f))
        .setAlign(1)
        .setVerticalAlign(1)
        .setColor(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
        .setColorHover(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressed(ColorA(0.66f, 0.66f, 0.66f, 1.0f));
    // Raw pointer: the button lives inside the dialog.
    saveButton = std::make_shared<Button>(footerWindow->contentRect, footerWindow->viewRect,
                                          [this] { saveToFile(); }, vec2(20.0f, 20.0f), b);
    footerContent->components.push_back(saveButton);
    saveButton->resize();
}

LogDialog::~LogDialog() = default;

void LogDialog::resize()
{
    // Keeps 70 points for the title and 60 for the footer. A dialog from y 100 to 500 has its log
    // from 170 to 440 and its footer from 440 to 500.
    updateRect();
    logRect = Rectf(rect.x1, rect.y1 + 70.0f, rect.x2, rect.y2 - 60.0f);
    footerRect = Rectf(rect.x1, logRect.y2, rect.x2, rect.y2);
    // The name open is this class's own function, so the state is asked through isOpen.
    if (!isOpen())
        return;
    for (auto& w : windows)
        w->resize();
    closeButton.resize();
}

void LogDialog::draw()
{
    if (!isOpen())
        return;
    drawBackdrop(panelGrey);
    const float width = Draw::textWidth(title, 18.0f).x;
    Draw::text(title, vec2(rect.x1 + (rect.getWidth() - width) / 2.0f, rect.y1 + 55.0f),
               ColorA(1.0f, 1.0f, 1.0f, 1.0f), 0, 18.0f);
    for (auto& w : windows)
        w->draw();
    if (showCloseButton)
        closeButton.draw();
    ViewStack::pop();
}

// Each log gets a dialog of its own, so a closed one is marked as finished instead of being kept
// for reopening.
void LogDialog::onClose()
{
    disposed = true;
}

// Drops the title's last three characters, so "Device log..." becomes "Device log" followed by the
// timestamp and ".log". A title of one or two characters is kept whole, and one of exactly three
// leaves only timestamp and ending.
std::string LogDialog::proposedFileName(const std::string& title, const std::string& timestamp)
{
    std::string name = (title.size() < 3 ? title : title.substr(0, title.size() - 3)) + timestamp + ".log";
    // The title comes from a device: no separator or control character may take the file
    // elsewhere, and with them gone ".." is only part of a name.
    for (char& c : name) {
        // The cast matters where char is signed: bytes above 127, as in UTF-8 text, would be
        // negative and be replaced as control characters.
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32)
            c = '_';
    }
    return name;
}

void LogDialog::saveToFile()
{
    const std::string name = proposedFileName(title, utils::getFileTimestamp());
    const fs::path path = utils::getSaveFilePath(appDataDir / name, {});
    // No path, or one without a file name, ends the save without a message; a failed write is
    // logged and also shown to the user.
    if (path.empty() || !path.has_filename())
        return;
    if (!writeLines(path)) {
        KS_LOG_E("log not written to " << path.string());
        pushStatusMessage("The log could not be written to " + path.filename().string() + ".", false);
    }
}

// Replaces an existing file, and binary mode keeps each line end a single '\n'. A stream error
// stays set once it occurs, so the check at the end covers every line, and the flush brings write
// errors out before it. An empty list gives an empty file and counts as success.
bool LogDialog::writeLines(const fs::path& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    for (const std::string& line : lines) {
        out << line << '\n';
        out.flush();
    }
    return static_cast<bool>(out);
}

} // namespace ks
