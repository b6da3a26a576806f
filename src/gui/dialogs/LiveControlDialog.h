#pragma once
// "Live Control": the dialog in which the user drives the live player of every connected remote
// controller. A 40-point header with the one tab "Live Control" above the live control panel
// (LiveControlContent), which does all the work. The main window builds it once and reopens it
// on action 79; closing it only hides it, so the panel keeps its state, and runs the settings
// save the application hands in, so that live settings outlive an abnormal end. Nothing is sent
// to the devices on building, opening or closing. Main thread only.
#include "ui/Content.h"
#include "ui/Dialog.h"
#include "ui/Window.h"

#include <functional>
#include <memory>
#include <string>

namespace ks {

class DeviceList;
class LiveControlContent;
class LiveControlVariables;

// The header strip: one tab button per page, shown selected while its page is the shown one.
class LiveControlHeader : public Content {
public:
    LiveControlHeader(Rectf& contentRect, Rectf& viewRect, std::function<void(int)> select, int& page);
    ~LiveControlHeader() override;
};

class LiveControlDialog : public Dialog {
public:
    // Exactly 1000 x 650 points, centred, whatever the window's size.
    static Dialog::Format makeFormat();

    LiveControlDialog(std::shared_ptr<DeviceList> devices, std::shared_ptr<LiveControlVariables> variables,
                      Dialog::Format format);
    ~LiveControlDialog() override;

    // The header across the top 40 points, the body below it.
    void resize() override;
    void draw() override;
    // Also runs saveSettings.
    void onClose() override;

    // Stores the page and makes it the body's active page.
    void selectPage(int index);
    // What the header says while live control does not reach every prop: no remote connected, a
    // remote that does not answer, radio props of the group that are out of range now; empty
    // otherwise.
    std::string noticeText() const;
    static constexpr const char* remoteSilentText = "The RQ Remote does not answer.";
    static constexpr const char* outOfRangeText = "Out of range: ";

    std::shared_ptr<LiveControlContent> content;
    int page = 0;
    std::shared_ptr<SimpleWindow> bodyWindow;
    Rectf headerRect;
    Rectf bodyRect;
    // Writes the settings file; set by the application.
    std::function<void()> saveSettings;
};

} // namespace ks
