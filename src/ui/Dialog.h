#pragma once
// Base of the modal dialogs: a rectangle centred in the application window that dims the whole
// window, shows its windows and a close button in its top-right corner, and marks every mouse
// event and key press reaching it handled, so the interface fed after it does not react. It
// closes on Escape, on its close button, on a press outside it (unless switched off) and on the
// close-dialog action (id 2). The process-wide list `openDialogs` holds the dialogs, newest
// first; the main window drops the disposed ones each frame with removeClosed() and feeds a
// copy through the static fan-out operations. Main thread only.
#include "ui/ImgButton.h"
#include "ui/Window.h"

#include "fw/Events.h"
#include "fw/Geometry.h"

#include <memory>
#include <vector>

namespace ks {

class Dialog : public std::enable_shared_from_this<Dialog> {
public:
    // Builder record; every setter returns the format so that setters chain.
    struct Format {
        // Percent of the window size.
        vec2 size{50.0f, 50.0f};
        // Minimum size; the exact size of a fixed side.
        vec2 minSize{400.0f, 300.0f};
        // Distance of the close button from the right and the top edge.
        vec2 closeOffset{12.0f, 10.0f};
        bool fixedWidth = false;
        bool fixedHeight = false;

        Format& setSize(const vec2& v) { size = v; return *this; }
        Format& setMinSize(const vec2& v) { minSize = v; return *this; }
        Format& setCloseOffset(const vec2& v) { closeOffset = v; return *this; }
        Format& setFixedWidth() { fixedWidth = true; return *this; }
        Format& setFixedHeight() { fixedHeight = true; return *this; }
    };

    using List = std::vector<std::shared_ptr<Dialog>>;

    // Made with make_shared; closed and not listed until show().
    explicit Dialog(Format format);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    virtual void resize();
    virtual void update();
    virtual void mouseDown(fw::MouseEvent& event);
    virtual void mouseUp(fw::MouseEvent& event);
    virtual void mouseDrag(fw::MouseEvent& event);
    virtual void mouseMove(fw::MouseEvent& event);
    virtual void mouseWheel(fw::MouseEvent& event);
    virtual void mouseDoubleClick(fw::MouseEvent& event);
    virtual void keyDown(fw::KeyEvent& event);
    // Forwarded, never marked handled.
    virtual void keyUp(fw::KeyEvent& event);
    virtual void draw();
    virtual void drawOverlay();
    virtual void onOpen();
    virtual void onClose();

    // Lists the dialog at the front and opens it.
    void show();
    // Opens a listed dialog again with its windows as they were.
    void reopen();
    // onClose(), then closed.
    void close();
    Rectf updateRect();
    bool isOpen() const { return open; }
    bool isDisposed() const { return disposed; }

    static void registerOpen(std::shared_ptr<Dialog> dialog);
    // Erases the disposed dialogs from the list and returns a copy of it.
    static List removeClosed();
    static void clearAll();
    static List& openDialogs();

    static void updateAll(List& list);
    static void resizeAll(List& list);
    // Oldest first, the newest on top.
    static void drawAll(List& list);
    static void drawOverlayAll(List& list);
    static void mouseMoveAll(List& list, fw::MouseEvent& event);
    static void mouseDragAll(List& list, fw::MouseEvent& event);
    static void mouseDownAll(List& list, fw::MouseEvent& event);
    static void mouseUpAll(List& list, fw::MouseEvent& event);
    static void mouseWheelAll(List& list, fw::MouseEvent& event);
    static void mouseDoubleClickAll(List& list, fw::MouseEvent& event);
    static void keyDownAll(List& list, fw::KeyEvent& event);
    static void keyUpAll(List& list, fw::KeyEvent& event);

    bool open = false;
    bool disposed = false;
    vec2 sizeFraction;
    vec2 minSize;
    bool fixedWidth = false;
    bool fixedHeight = false;
    Rectf rect;
    std::vector<std::shared_ptr<Window>> windows;
    ImgButton closeButton;
    bool showCloseButton = true;
    bool closeOnClickOutside = true;

protected:
    // Dimming over the whole window, then `rect` in `fill`.
    void drawBackdrop(const ColorA& fill);
};

} // namespace ks
