#pragma once
// The dialog in which many devices are updated in one run: the header window (steps, instructions,
// column titles), the scrolled list of rows 66 px in from the left, and the footer (status line,
// start and stop). The header's step switches set the update list's mode and rebuild the rows.
// Made once by the main window and reopened on action 69; action 2, Escape and the close button
// close it. While open the device list polls for devices more often. Main thread only.
#include "ui/Dialog.h"

#include <functional>
#include <memory>

namespace ks {

class BatchUpdateFooterContent;
class BatchUpdateHeaderContent;
class BatchUpdateListContent;
class UpdateFwManager;

class BatchUpdateFwDialog : public Dialog {
public:
    // 800 x 544, centred.
    static Dialog::Format makeFormat();

    BatchUpdateFwDialog(std::shared_ptr<UpdateFwManager> manager, Dialog::Format format);
    ~BatchUpdateFwDialog() override;

    void setFilterCallback();

    void resize() override;
    void update() override;
    void draw() override;
    void onOpen() override;
    void onClose() override;

    static constexpr float headerHeight = 289.0f;
    static constexpr float listWidth = 668.0f;
    static constexpr float listHeight = 175.0f;
    static constexpr float listInset = 66.0f;

    std::shared_ptr<BatchUpdateListContent> listContent;
    std::shared_ptr<BatchUpdateHeaderContent> headerContent;
    std::shared_ptr<BatchUpdateFooterContent> footerContent;
    std::function<void(int)> filterCallback;
    Rectf headerRect;
    Rectf listRect;
    Rectf footerRect;
    std::shared_ptr<UpdateFwManager> manager;
};

} // namespace ks
