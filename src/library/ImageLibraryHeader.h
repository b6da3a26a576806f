#pragma once
// The bar across the top of an image page: a back button that leaves the folder shown, a search
// field whose placeholder names the location, and on the online page the pattern type and sort
// lists. It holds no library logic: the page gives it the two callbacks and the two values the
// lists write. It stays at the top of the visible area while the tiles scroll under it.
// Main thread only.
#include "library/PatternService.h"
#include "ui/UiComponent.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class ImgButton;
class TextArray;
template <typename T>
class Combobox;

class ImageLibraryHeader : public UiComponent {
public:
    static constexpr float height = 45.0f;

    // `bounds` is the page, `visibleRect` the visible area: every child stands at its offset from
    // the visible area's top-left corner. The back button starts disabled.
    ImageLibraryHeader(Rectf& bounds, Rectf& visibleRect, const vec2& offset, const std::function<void()>& onBack,
                       const std::function<void(const std::string&)>& onSearch);
    ~ImageLibraryHeader() override;

    // Every call goes to the children in order, only while the header is enabled. The wheel is
    // not passed on.
    void update() override;
    // The header's ground, then the children.
    void draw() override;
    // The bar across the visible area, 45 high, then the children.
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseDoubleClick(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    void keyUp(fw::KeyEvent& event) override;
    bool newRender() override;

    // Shown and enabled with the field at x 53, or hidden and disabled with the field at x 23.
    void setBackVisible(bool visible);
    // The field's placeholder; empties the field, which reports an empty search.
    void setLocation(const std::string& text);
    // The type and sort lists, disabled, bound to the page's values.
    void createPatternControls(PatternSort* sort, PatternType* type);
    void setPatternControlsVisible(bool visible);

    std::shared_ptr<TextArray> searchField;
    std::shared_ptr<ImgButton> backButton;
    std::shared_ptr<Combobox<PatternType>> typeCombo;
    std::shared_ptr<Combobox<PatternSort>> sortCombo;
    PatternSort* sortValue = nullptr;
    PatternType* typeValue = nullptr;
    std::vector<std::shared_ptr<UiComponent>> components;

private:
    bool redraw = true;
};

} // namespace ks
