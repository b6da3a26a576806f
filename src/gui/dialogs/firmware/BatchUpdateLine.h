#pragma once
// One row of the batch update list: an update entry's name, installed and available version and
// update status in four columns, coloured by its firmware status, connection and update state,
// with an update button where an update makes sense, a blue marker while the batch has it
// selected and a progress bar under the status while it updates. A click marks the entry and
// pings its device; a click on the button starts that one device's update. Rows are rebuilt by
// the list when the shown entries change and follow their entry on their own in between.
// Main thread only; the entry guards its own fields.
#include "firmware/DeviceForUpdate.h"
#include "ui/UiComponent.h"

#include "fw/Color.h"

#include <memory>
#include <vector>

namespace ks {

class ImgButton;
class SimpleText;
class UpdateFwManager;

class BatchUpdateLine : public UiComponent {
public:
    // Name, current version, available version, update status; shared with the header's titles
    // and the list's stripes.
    static const std::vector<float> columns;
    static constexpr float width = 640.0f;
    static constexpr float height = 25.0f;

    static constexpr ColorA white{1.0f, 1.0f, 1.0f, 1.0f};
    static constexpr ColorA dim{0.442f, 0.442f, 0.458f, 1.0f};
    static constexpr ColorA buttonGrey{0.75f, 0.75f, 0.75f, 1.0f};
    static constexpr ColorA amber{1.0f, 0.752f, 0.0f, 1.0f};
    static constexpr ColorA red{1.0f, 0.0f, 0.0f, 1.0f};
    static constexpr ColorA blue{0.0f, 0.4765f, 0.7968f, 1.0f};

    BatchUpdateLine(Rectf& parentRect, Rectf& windowRect, const vec2& offset, DeviceForUpdateRef device,
                    std::shared_ptr<UpdateFwManager> manager);
    ~BatchUpdateLine() override;

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    bool newRender() override;

    // Width of the progress bar for `progress` percent.
    static float barWidth(int progress);

    DeviceForUpdateRef device;
    std::shared_ptr<UpdateFwManager> manager;
    DeviceForUpdate::Info info;
    bool hover = false;
    ColorA normalColor{1.0f, 1.0f, 1.0f, 0.0f};
    ColorA markedColor{1.0f, 1.0f, 1.0f, 0.36f};
    ColorA hoverColor{0.0f, 0.0f, 0.0f, 0.05f};
    ColorA backgroundColor{1.0f, 1.0f, 1.0f, 0.0f};
    std::vector<std::shared_ptr<UiComponent>> components;
    std::shared_ptr<SimpleText> nameLabel;
    std::shared_ptr<SimpleText> currentLabel;
    std::shared_ptr<SimpleText> availableLabel;
    std::shared_ptr<SimpleText> statusLabel;
    std::shared_ptr<ImgButton> updateButton;

private:
    bool batchRuns() const;
};

} // namespace ks
