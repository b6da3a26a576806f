#pragma once
// The application's own mouse cursors and its single tooltip. Widgets set the cursor type while
// the mouse is over something they can act on; once per frame the system arrow is hidden while a
// custom picture is drawn at the mouse, and shown again when none is. The tooltip shows after a
// short wait, fades in, and fades out when the mouse leaves its rectangle or drags. Widgets
// below the application reach it through core/CursorState.h.
#include "core/CursorState.h"
#include "draw/TextLabel.h"
#include "fw/App.h"
#include "fw/Geometry.h"
#include "fw/Texture.h"

#include <functional>
#include <map>
#include <string>

namespace ks {

class Cursor {
public:
    enum TooltipState : int32_t { TooltipOff = 0, TooltipWaiting = 1, TooltipFadingIn = 2, TooltipShown = 3, TooltipFadingOut = 4 };

    struct CursorImage {
        gl::TextureRef texture;
        // Where the picture is drawn relative to the mouse position.
        Rectf rect;
    };

    // The singleton, made on first use (after the graphics context exists).
    static Cursor* get();

    // `showSystemCursor` and `hideSystemCursor` show and hide the system mouse pointer.
    void setup(std::function<void()> showSystemCursor, std::function<void()> hideSystemCursor);

    // Resets the angle; -1 is the system arrow, 0 to 12 the custom pictures.
    static void setType(int type);
    // Radians; set the type first, since setType resets it.
    static void setAngle(float angle);
    // Shows `text` after a wait while the mouse stays within `hover`; the same text and
    // rectangle again change nothing.
    static void setTooltip(const std::string& text, const Rectf& hover);
    static void setTooltipAtMouse(const std::string& text);
    // The system arrow again, for native dialogs.
    static void reset();
    // Back to the state of a freshly made singleton: system arrow, no tooltip, no callbacks, and
    // no window once the one it served is gone. For a process that runs one application object
    // after another.
    static void restart();

    // Once per frame: takes a requested tooltip, switches the system cursor and advances the
    // tooltip.
    void update();
    // Once per frame, after the window tree.
    void draw();
    // The picture or the tooltip would look different from the last draw.
    bool hasChanged() const;

    // The process-wide cursor type (cursorType); any code may write it directly.
    static int& type;
    static std::map<int, CursorImage> images;

    // State, readable for the frame loop and tests.
    TooltipState getTooltipState() const { return tooltipState; }
    float getTooltipAlpha() const { return tooltipAlpha; }
    const Rectf& getTooltipBox() const { return tooltipBox; }
    const std::string& getTooltipText() const { return tooltipLabel.text; }
    float getAngle() const { return cursorAngle; }

private:
    Cursor();
    // Binds to the running application's window: its mouse signals and its graphics context.
    void attach();
    void onMouseMove(const fw::MouseEvent& event);
    void onMouseDrag(const fw::MouseEvent& event);
    void layoutTooltip();
    double now() const;

    // What draw() showed, for hasChanged.
    struct Drawn {
        int type = -1;
        float angle = 0.0f;
        vec2 mouse{0.0f, 0.0f};
        std::string tooltip;
        float tooltipAlpha = 0.0f;
        Rectf tooltipBox;
        bool operator==(const Drawn&) const = default;
    };
    Drawn shown() const;

    fw::App* window = nullptr;
    unsigned contextEpoch = 0;
    int moveConnection = 0;
    int dragConnection = 0;
    std::function<void()> showSystemCursor;
    std::function<void()> hideSystemCursor;
    int appliedType = -1;
    bool customShown = false;
    TooltipState tooltipState = TooltipOff;
    Rectf tooltipRect;
    TextLabel tooltipLabel;
    double tooltipStart = 0.0;
    vec2 mousePos{0.0f, 0.0f};
    Rectf tooltipBox;
    float tooltipAlpha = 0.0f;
    Drawn lastDrawn;
};

} // namespace ks
