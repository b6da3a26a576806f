#pragma once
// The header bar of a track group on the timeline: a box with the prop model's resolution ("RQ"
// for the first-generation script devices, else the LED count) and the group's name in an
// editable field, coloured by the model's category and by whether the group is selected,
// active or under the mouse. The group owns it, places it, renames it and gives it its model;
// the track list draws it and answers hit tests on it.
//
// Groups are also built on the project threads, and text widgets measure with the GL font, so
// the name field and the resolution label are made at the handle's first draw or input, and a
// rename there only marks the size stale. Everything else: main thread only.
#include "props/DeviceConfig.h"
#include "ui/Focusable.h"
#include "ui/UiComponent.h"

#include "fw/Color.h"

#include <memory>
#include <string>

namespace ks {

class SimpleText;
class TextArray;

class TrackHandle : public UiComponent, public Focusable {
public:
    // `parent`: the group's rectangle; `name`: the group's name, read and written back.
    TrackHandle(Rectf& parent, Rectf& clip, std::string& name);
    ~TrackHandle() override;

    void update() override;
    void mouseMove(fw::MouseEvent& event) override;
    // While editing: a press outside the field commits the name, a drag moves the selection.
    void mouseDown(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    // On the handle: edits the full name, all of it selected.
    void mouseDoubleClick(fw::MouseEvent& event) override;
    // While editing: Tab and Shift+Tab hand the edit on through the ring, Enter commits.
    void keyDown(fw::KeyEvent& event) override;
    // The handle's or else the name field's dirty flag; clears the one it reports.
    bool newRender() override;
    // Edits the full name and posts action 66 (the group becomes the selected one).
    void focus() override;
    // Commits an edit in progress and shows the name short; nothing while not editing.
    void unfocus() override;
    void commitName();
    // Names of 21 characters or more show their first 20 and "...".
    void showShortName();
    // Drops an edit in progress and shows the full name; true when there was one.
    bool cancelEditing();

    void setDeviceConfig(const DeviceConfig& config);
    // Top-left corner at `p`, the resolution box with it.
    void setPosition(vec2 p);
    void refreshNameField();
    // Width 37 + max(63, the name's width at size 13); height 15.
    void updateSize();
    void drawHandle(bool active, bool selected);
    // The focus ring the handles of the shown groups share.
    void setFocusRing(const std::shared_ptr<FocusGroup>& ring);
    // The name is being edited: the field holds the keyboard.
    bool isEditing() const;
    bool isHovered() const { return hovered; }

    // Made on first use (main thread, GL font).
    TextArray& getNameField();
    SimpleText& getDeviceLabel();

    const std::string& getDeviceText() const { return deviceText; }
    const Rectf& getDeviceRect() const { return deviceRect; }
    fw::Color getSelectedColor() const { return selectedColor; }
    fw::Color getActiveColor() const { return activeColor; }
    fw::Color getHoverColor() const { return hoverColor; }
    // The fill of the bar and the fill of the resolution box for the given group state.
    fw::Color getFillColor(bool active, bool selected) const;
    fw::Color getDeviceBoxColor(bool active, bool selected) const;

    static constexpr fw::Color idleColor{0.2421f, 0.2421f, 0.2578f};

private:
    bool hovered = false;
    std::string& groupName;
    std::unique_ptr<TextArray> nameField;
    std::unique_ptr<SimpleText> deviceLabel;
    std::string deviceText;
    Rectf deviceRect;
    fw::Color selectedColor;
    fw::Color activeColor;
    fw::Color hoverColor;
    // Until the handles join the shared ring, the handle's own.
    std::shared_ptr<FocusGroup> ownRing;
    bool sizeStale = false;
};

using TrackHandleRef = std::shared_ptr<TrackHandle>;

} // namespace ks
