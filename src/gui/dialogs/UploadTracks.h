#pragma once
// The upload dialog's left page: one row per entry of the upload list (a track group, or one
// part of a multi-part prop), the chosen one drawn as primary. A click or the arrow keys choose
// the row; the row's field renames the group; the box shows the part's LED count, or the
// percentage while its show is generated. Main thread only.
#include "gui/dialogs/UploadSelectHandle.h"
#include "ui/Content.h"

#include <memory>
#include <string>

namespace ks {

class UploadManager;
struct UploadTrackItem;

class UploadSelectTrack : public UploadSelectHandle {
public:
    // `item` belongs to the upload manager's list and is valid until the next rebuild of it.
    UploadSelectTrack(Rectf& parentRect, Rectf& clipRect, const vec2& offset, UploadTrackItem* item);
    ~UploadSelectTrack() override;

    bool isPrimary() override;
    bool isSelected() override;
    int getUploadBank() override;
    int getProgress() override;
    void onClick() override;
    // A changed name goes through the group, so the show counts as changed and undo sees it.
    void commitName() override;
    std::string getName() override;
    std::string getBoxText() override;
    void drawBox(const ColorA& textColor) override;

    // The part's LED count, "RQ" for the script models, "?" for a part the model lacks.
    std::string getResolutionText();
    UploadTrackItem* getItem() const { return item; }

private:
    UploadTrackItem* item = nullptr;
};

class UploadTracks : public Content {
public:
    UploadTracks(Rectf& contentRect, Rectf& viewRect, std::shared_ptr<UploadManager> uploadManager);
    ~UploadTracks() override;

    // Rebuilds the upload list and the rows.
    void refresh();
    void update() override;
    void resize() override;
    // Up and Down move the choice, wrapping around.
    void keyDown(fw::KeyEvent& event) override;

    std::shared_ptr<UploadManager> uploadManager;
    int rowCount = 0;
    // Tab walks through the rows' name fields in list order; the rows hold it only weakly.
    std::shared_ptr<FocusGroup> rowRing;
};

} // namespace ks
