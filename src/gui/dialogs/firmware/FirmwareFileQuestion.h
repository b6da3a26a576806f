#pragma once
// Shows the question the update manager holds before it writes a firmware file the user chose,
// and gives the answer back: "Write", or no for whatever else closes it (Cancel, Escape, a click
// beside it). A question the manager withdrew closes. Main thread; the main window updates it
// every frame.
#include <cstdint>
#include <memory>

namespace ks {

class ConfirmDialog;
class UpdateFwManager;

class FirmwareFileQuestion {
public:
    explicit FirmwareFileQuestion(std::shared_ptr<UpdateFwManager> manager);

    void update();
    // The dialog showing the question now; null when none is open.
    std::shared_ptr<ConfirmDialog> openDialog() const;

private:
    std::shared_ptr<UpdateFwManager> manager;
    std::weak_ptr<ConfirmDialog> dialog;
    // The question the dialog shows; 0 for none.
    uint64_t shownId = 0;
};

} // namespace ks
