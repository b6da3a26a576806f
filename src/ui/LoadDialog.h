#pragma once
// The modal progress dialog of a project open or import running on a worker thread: a title, a
// thin progress bar with a status line above it and a "Cancel" button that asks the worker to
// stop. The user cannot close it any other way: it has no close button, ignores presses
// outside and swallows every key press. The worker and the dialog share a LoadControl, read
// and written only under its mutex; the project code closes the dialog when the work ended.
// `LoadIndicator` is the bar with its status line. Main thread only (the worker touches only
// the LoadControl).
#include "core/LoadControl.h"
#include "ui/Dialog.h"
#include "ui/UiComponent.h"

#include <memory>
#include <string>

namespace ks {

class LoadIndicator : public UiComponent {
public:
    LoadIndicator(Rectf& parentRect, Rectf& clipRect, const vec2& offset, std::shared_ptr<LoadControl> control);
    ~LoadIndicator() override;

    // Copies the progress and the status line under the control's mutex; dirty when either
    // changed.
    void update() override;
    void draw() override;
    void resize() override;

    // The status line for the control's state, dots included.
    std::string buildStatus();
    // The status line as drawn: cut with "..." to the bar's width.
    std::string shownStatus() const;

    std::shared_ptr<LoadControl> control;
    // 3 high, the component's width, 27 below its top.
    Rectf barRect;
    std::string statusText;
    float progress = 0.0f;
};

class LoadDialog : public Dialog {
public:
    struct Format {
        std::string title;
    };

    LoadDialog(std::shared_ptr<LoadControl> control, Format format);
    ~LoadDialog() override;

    void resize() override;
    // Forwarded to the windows and handled; nothing closes the dialog.
    void mouseDown(fw::MouseEvent& event) override;
    // Swallowed: Escape does not close, and the components get no key presses.
    void keyDown(fw::KeyEvent& event) override;
    void draw() override;
    // Sets `disposed`.
    void onClose() override;

    std::shared_ptr<LoadControl> control;
    std::string title;
    // `rect` narrowed by 35 on the left and the right.
    Rectf windowRect;
    std::shared_ptr<LoadIndicator> indicator;
};

} // namespace ks
