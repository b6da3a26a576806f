#pragma once
// The three areas of the batch update dialog. The header lets the user pick the step (USB
// devices, radio devices, manual update), says what to do next in words and pictures, leads the
// pairing of radio props to the remote and carries the column titles and the log and help
// buttons. The list shows one row per entry the update list displays, after one "Device <n>"
// line per radio prop that joined the remote during pairing. The footer shows the list's status
// line and the buttons that start and stop a batch. All three read the update list every frame
// and change it only through its own operations. Main thread only; the remote's pairing state,
// which its serial thread writes, is read through its atomic flag and locked copy.
#include "ui/Content.h"
#include "utils/FormatedText.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class Button;
class RemoteDevice;
class SimpleText;
class UpdateFwManager;

class BatchUpdateHeaderContent : public Content {
public:
    BatchUpdateHeaderContent(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<UpdateFwManager> manager,
                             std::function<void(int)> filterCallback);
    ~BatchUpdateHeaderContent() override;

    void update() override;
    void draw() override;

    std::shared_ptr<UpdateFwManager> manager;
    std::shared_ptr<RemoteDevice> remote;
    FormatedText stepText;
    FormatedText stepPictures;
    std::vector<std::shared_ptr<UiComponent>> columnTitles;
    std::shared_ptr<Button> nextButton;
    std::shared_ptr<Button> pairButton;
    std::shared_ptr<Button> finishPairingButton;
    std::shared_ptr<Button> showLogButton;
    std::shared_ptr<Button> helpButton;

private:
    // Fills the texts and the visibility of the pairing buttons, "Next" and the titles.
    void chooseStep();
};

class BatchUpdateListContent : public Content {
public:
    BatchUpdateListContent(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<UpdateFwManager> manager);
    ~BatchUpdateListContent() override;

    void update() override;
    void resize() override;
    void draw() override;
    // The "Device <n>" lines and the rows again, from the stored copies.
    void rebuild();

    static constexpr float leftMargin = 14.0f;

    std::shared_ptr<UpdateFwManager> manager;
    std::shared_ptr<RemoteDevice> remote;
    std::vector<std::string> addressRows;
    std::vector<uint64_t> displayedPositions;
    int lastMode = -1;
    float listHeight = 0.0f;
};

class BatchUpdateFooterContent : public Content {
public:
    BatchUpdateFooterContent(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<UpdateFwManager> manager);
    ~BatchUpdateFooterContent() override;

    void update() override;
    void draw() override;

    std::shared_ptr<UpdateFwManager> manager;
    std::shared_ptr<RemoteDevice> remote;
    std::shared_ptr<SimpleText> statusLabel;
    std::shared_ptr<Button> updateAllButton;
    std::shared_ptr<Button> updateSelectedButton;
    std::shared_ptr<Button> stopButton;
    std::shared_ptr<Button> progressButton;
};

} // namespace ks
