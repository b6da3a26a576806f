/*
 * Fills one scrollable window with a column of text lines and a button, and copies the previous
 * run's log on request. The dialog creates the window first, because the content is laid out
 * against the window's own contentRect and viewRect. The log copy needs no dialog state: it lists
 * the log folder, sorts the names, takes the last but one, asks for a destination and copies
 * without replacing anything.
 */
#include "gui/dialogs/AboutDialog.h"

#include "core/Constants.h"
#include "core/FirmwarePackage.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "files/Filesystem.h"
#include "files/PathUtils.h"
#include "gui/FileChoosers.h"
#include "ui/SimpleText.h"

#include "fw/Log.h"

#include <system_error>
#include <vector>

namespace ks {

namespace fs = std::filesystem;

About::About(Rectf& parent, Rectf& clip) : Content(parent, clip)
{
    // Built once and kept: the texts are bound, not copied.
    static std::string appTitleText = appTitle + appVersion;
    // __DATE__ is the day this source file was compiled, so a build that does not recompile it
    // keeps the older date.
    static std::string buildTimestamp = std::string("built on ") + __DATE__;

    background = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    size = vec2(400.0f, 40.0f);
    SimpleText::Format f;
    f.color = ColorA(1.0f, 1.0f, 1.0f, 1.0f);
    f.fontSize = 13.0f;
    f.align = 2;
    // Takes a non-const string to bind to, so whatever is passed must outlive the component: the
    // two statics above and the global package text.
    auto bound = [&](std::string& text) {
        return std::make_shared<SimpleText>(contentRect, viewRect, vec2(0.0f), text, f);
    };
    // The literals passed here become temporaries that end with the call, so they must not go
    // through the binding variant.
    auto fixed = [&](const std::string& text) {
        return std::make_shared<SimpleText>(contentRect, viewRect, vec2(0.0f), text, f);
    };
    addComponent(bound(appTitleText), 10);
    addComponent(bound(buildTimestamp), 20);
    addComponent(bound(firmwarePackageText), 20);
    addComponent(fixed("Copyright (c) Kestrelon Flow Lights. All rights reserved."), 20);
    addComponent(fixed("developed by"), 5);
    addComponent(fixed("Ada Kestrel"), 5);
    addComponent(fixed("Milo Brandt"), 5);
    addComponent(fixed("Tomas Reyes"), 25);

    Button::Format b;
    b.setText("Save last log...")
        .setAlign(2)
        .setSize(vec2(140.0f, 20.0f))
        .setColor(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
        .setColorHover(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressed(ColorA(0.0f, 0.4765f, 0.7968f, 1.0f));
    // The lambda captures nothing, so the button holds no pointer back to its content.
    saveLogButton = std::make_shared<Button>(contentRect, viewRect, [] { saveLastLog(); }, vec2(0.0f), b);
    addComponent(saveLogButton, 0);
}

About::~About() = default;

void About::saveLastLog()
{
    const fs::path folder = appDataDir / "logs";
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;
    std::vector<fs::path> logs;
    // A listing error ends the loop and keeps the logs found so far. The separate typeEc makes an
    // unreadable entry skip only itself.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (it->is_regular_file(typeEc) && utils::isLogFileName(it->path().filename().string()))
            logs.push_back(it->path());
    }
    // Named by their start time: in name order the last is the running application's own log.
    utils::sortPaths(logs);
    if (logs.size() < 2)
        return;
    // With three logs the index is 1: the third belongs to this run, the second to the run before.
    // A single log leaves nothing to save.
    const fs::path lastLog = logs[logs.size() - 2];
    KS_LOG_I("last log: \"" << lastLog.string() << "\"");

    fs::path target = utils::getSaveFilePath(Filesystem::documentsDir() / lastLog.filename(), {"log"});
    if (target.empty())
        return;
    // Added before the existence check, so that the check sees the final name: "run" is tested as
    // "run.log".
    if (!target.has_extension())
        target += ".log";
    const std::string name = target.filename().string();
    // symlink_status does not follow links, so a link whose target is gone also counts as taken.
    if (fs::exists(fs::symlink_status(target, ec))) {
        pushStatusMessage(name + " already exists: the log was not saved.", false);
        return;
    }
    // Never replaces: a file that appeared meanwhile makes the copy fail.
    std::error_code copyEc;
    if (!fs::copy_file(lastLog, target, fs::copy_options::none, copyEc)) {
        KS_LOG_E("last log not copied to " << target.string() << ": " << copyEc.message());
        pushStatusMessage("The log could not be saved as " + name + ".", false);
    }
}

Dialog::Format AboutDialog::makeFormat()
{
    return Dialog::Format().setSize(vec2(0.0f)).setMinSize(vec2(400.0f, 295.0f));
}

AboutDialog::AboutDialog(Dialog::Format format) : Dialog(format)
{
    window = std::make_shared<ScrollableWindow>(rect);
    content = std::make_shared<About>(window->contentRect, window->viewRect);
    window->addContent(content);
    windows.push_back(window);
}

AboutDialog::~AboutDialog() = default;

} // namespace ks
