#pragma once
// A collapsible section: a 30-point header with an open/close icon and a title, and below it a
// body page that is drawn, laid out and fed input only while the section is open (its update
// runs every frame). A click on the header toggles it. Owners put their widgets into `content`
// and may put more into the header. Main thread only.
#include "ui/AssetTexture.h"
#include "ui/Content.h"
#include "ui/SimpleText.h"
#include "ui/UiComponent.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class Accordion : public UiComponent {
public:
    struct Format {
        int align = 0;
        int verticalAlign = 0;
        int bodyWidth = 0;
    };

    Accordion(Rectf& parentRect, Rectf& clipRect, const vec2& offset, const std::string& title, Format format);
    ~Accordion() override;

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseWheel(fw::MouseEvent& event) override;
    void mouseDoubleClick(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    void keyUp(fw::KeyEvent& event) override;
    bool newRender() override;

    // onToggle runs only when `notify`.
    void setOpen(int open, bool notify);

    bool open = false;
    std::shared_ptr<Content> content;
    std::vector<std::shared_ptr<UiComponent>> headerComponents;
    std::shared_ptr<SimpleText> title;
    float width = 0.0f;
    float height = 30.0f;
    Rectf headerRect;
    Rectf bodyRect;
    Rectf bodyView;
    Rectf iconRect;
    bool hover = false;
    std::function<void()> onToggle;
    // Shown while open, and while closed.
    AssetTexture closeIcon{"bAccordionClose.png"};
    AssetTexture openIcon{"bAccordionOpen.png"};

private:
    // The title text the bound SimpleText shows.
    std::string titleText;
};

} // namespace ks
