#pragma once
// Button kinds that show a picture: `ImgButton` (a button with an icon), `ImgToggle` (bound to a
// bool of the owner, one icon for each value) and `ImgSwitch` (bound to an int index of the
// owner, cycling through a list of icons). They keep the button's looks, tooltip and click
// action. The bound variables belong to the owner, which may change them at any time: they are
// read on every draw. Main thread only.
#include "ui/Button.h"
#include "ui/Drawables.h"

#include "fw/Assets.h"

#include <functional>
#include <memory>
#include <vector>

namespace ks {

class ImgButton : public Button {
public:
    // Without a picture there is no icon and only background and label are drawn.
    ImgButton(Rectf& parentRect, Rectf& clipRect, const int& value, const vec2& offset, fw::DataSourceRef image,
              const Format& format);
    ImgButton(Rectf& parentRect, Rectf& clipRect, const int& value, const vec2& offset,
              const std::shared_ptr<DrawableBase>& icon, const Format& format);
    ImgButton(Rectf& parentRect, Rectf& clipRect, std::function<void()> callback, const vec2& offset,
              fw::DataSourceRef image, const Format& format);
    ImgButton(Rectf& parentRect, Rectf& clipRect, std::function<void()> callback, const vec2& offset,
              const std::shared_ptr<DrawableBase>& icon, const Format& format);
    ~ImgButton() override;

    // Background, label, then the icon tinted with colorText.
    void draw() override;

    // Where the icon goes, relative to the button's top-left corner.
    Rectf imageRect;
    std::shared_ptr<DrawableBase> icon;

protected:
    // Background and label; false when the button is not visible.
    bool drawFrame();
    void drawIcon(const std::shared_ptr<DrawableBase>& drawable);
};

class ImgToggle : public ImgButton {
public:
    // A click flips the bool; the pictures are shown untinted.
    ImgToggle(Rectf& parentRect, Rectf& clipRect, bool& value, const vec2& offset, fw::DataSourceRef imageOn,
              fw::DataSourceRef imageOff, const Format& format);
    ImgToggle(Rectf& parentRect, Rectf& clipRect, bool& value, const vec2& offset,
              const std::shared_ptr<DrawableBase>& iconOn, const std::shared_ptr<DrawableBase>& iconOff,
              const Format& format);
    // A click runs only the callback; the toggle shows whatever the owner makes of its bool.
    ImgToggle(Rectf& parentRect, Rectf& clipRect, bool& value, std::function<void()> callback, const vec2& offset,
              const std::shared_ptr<DrawableBase>& iconOn, const std::shared_ptr<DrawableBase>& iconOff,
              const Format& format);
    ~ImgToggle() override;

    void draw() override;
    // Also true when the owner changed the bool since the last call.
    bool newRender() override;

    bool lastValue = false;
    std::shared_ptr<DrawableBase> iconOff;
};

class ImgSwitch : public ImgButton {
public:
    // A click moves the index to the next icon, the last wrapping to the first.
    ImgSwitch(Rectf& parentRect, Rectf& clipRect, int& index, std::vector<std::shared_ptr<DrawableBase>> icons,
              vec2 offset, const Format& format);
    ~ImgSwitch() override;

    // The icon at the bound index; none for an index outside the list.
    void draw() override;

    int* index = nullptr;
    std::vector<std::shared_ptr<DrawableBase>> icons;
};

} // namespace ks
