#pragma once
// A window whose active page may be larger than its pane: it keeps a scroll position, shows a
// vertical bar at the right edge and a horizontal one at the bottom when the page does not fit,
// and moves the page rectangle as the bars write the position. Here `contentRect` is the
// scrolled page rectangle and `viewRect` the pane without the bars' room. Each page keeps its
// own position while another is shown. A pane under 2 points wide or high is collapsed: no
// update, drawing or input. Main thread only.
#include "ui/Scrollbar.h"
#include "ui/Window.h"

namespace ks {

class ScrollableWindow : public Window {
public:
    explicit ScrollableWindow(Rectf& parentRect);
    ~ScrollableWindow() override;

    void update() override;
    // Nothing while collapsed: its draw shows nothing then.
    bool pollRender() override;
    void draw() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseWheel(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    void keyUp(fw::KeyEvent& event) override;
    void mouseDoubleClick(fw::MouseEvent& event) override;
    // The page comes back at the position it was left at.
    void setActiveContent(int index) override;

    void setScrollbarFormat(const Scrollbar::Format& format);
    // The plain wheel scrolls vertically.
    void setVerticalScrollOnly();
    void updateContentRect();
    void layoutScrollbars();

    // (x, y), written by the bars.
    float scroll[2] = {0.0f, 0.0f};
    bool collapsed = false;
    Scrollbar verticalBar;
    Scrollbar horizontalBar;
    Rectf lastViewRect;
    float lastScroll[2] = {0.0f, 0.0f};
    vec2 lastContentSize;

private:
    // Page rectangle from the page size and scroll, the bars, then the page's own resize.
    void relayoutPage();
};

} // namespace ks
