#pragma once
// The firmware update wizard's page: pick a product family, then the device kind, follow the
// instruction text, press Update (or choose a file), watch the progress circle, then retry or
// finish. It is a view of the update manager: every frame it reads the manager's status, kind,
// instruction text and progress and shows or hides its widgets; its buttons call the manager.
// It keeps no update state of its own. Main thread only; the manager's status and kind are
// atomics that worker threads change, so a change in the middle of a refresh is put right by the
// next frame's.
#include "ui/Content.h"

#include <memory>
#include <vector>

namespace ks {

class Button;
class ExternalTooltip;
class UpdateFwManager;
class ZpoiSelector;

class UpdateFwContent : public Content {
public:
    UpdateFwContent(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<UpdateFwManager> manager);
    ~UpdateFwContent() override;

    void update() override;
    void draw() override;
    bool newRender() override;
    void refreshVisibility();

    // Left edge of the first RQ-menu tile on the 800 px page, for `tiles` tiles.
    static float rqMenuLeft(int tiles);
    // Of the pixel-prop selector's 300 px: the device names' column, the versions right of it.
    static constexpr float zpoiNameColumnWidth = 160.0f;

    std::shared_ptr<UpdateFwManager> manager;
    std::vector<std::shared_ptr<UiComponent>> startGroup;
    std::vector<std::shared_ptr<UiComponent>> remoteMenuGroup;
    std::vector<std::shared_ptr<UiComponent>> zpoiMenuGroup;
    std::vector<std::shared_ptr<UiComponent>> rqMenuGroup;
    std::shared_ptr<Button> cancelButton;
    std::shared_ptr<Button> summaryButton;
    std::shared_ptr<Button> backButton;
    std::shared_ptr<Button> retryButton;
    std::shared_ptr<Button> selectFileButton;
    std::shared_ptr<Button> updateButton;
    std::shared_ptr<Button> doneButton;
    std::shared_ptr<Button> manualButton;
    std::shared_ptr<ExternalTooltip> externalTooltip;
    std::shared_ptr<ZpoiSelector> zpoiSelector;
    // Made in any case; listed only with "enableRqLightUpdate".
    std::shared_ptr<Button> rqLightTile;
    // Only with "firmwareFromFile".
    std::shared_ptr<UiComponent> fileCheckBox;
    bool selectFileDisabled = true;
    bool updateDisabled = true;
    int progress = -1;
};

} // namespace ks
