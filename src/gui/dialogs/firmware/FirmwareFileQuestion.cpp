/*
 * Keeps at most one confirm dialog in step with the question the manager holds. Each `update`
 * compares ids: a dialog that has gone counts as a no, a dialog whose question changed is closed,
 * and a new question gets a new dialog.
 */
#include "gui/dialogs/firmware/FirmwareFileQuestion.h"

#include "firmware/UpdateFwManager.h"
#include "fw/Log.h"
#include "ui/ConfirmDialog.h"

#include <utility>

namespace ks {

FirmwareFileQuestion::FirmwareFileQuestion(std::shared_ptr<UpdateFwManager> manager_) : manager(std::move(manager_)) {}

std::shared_ptr<ConfirmDialog> FirmwareFileQuestion::openDialog() const
{
    auto open = dialog.lock();
    return open && open->isOpen() ? open : nullptr;
}

void FirmwareFileQuestion::update()
{
    auto question = manager->getFileQuestion();
    auto open = openDialog();
    if (shownId != 0 && !open) {
        // Closed without "Write": the file is not written.
        if (question && question->id == shownId)
            manager->answerFileQuestion(shownId, false);
        shownId = 0;
        // Read again, since the answer may change what the manager holds.
        question = manager->getFileQuestion();
    }
    if (question && question->id == shownId)
        return;
    if (open) {
        // Withdrawn, or replaced by another: its answer would go nowhere.
        open->close();
        shownId = 0;
    }
    if (!question)
        return;
    KS_LOG_I("Firmware file question: " << question->text);
    // Weak, so a dialog left open does not keep the manager alive.
    std::weak_ptr<UpdateFwManager> weak = manager;
    const uint64_t id = question->id;
    dialog = ConfirmDialog::showConfirm(question->text, "Write", [weak, id] {
        if (auto m = weak.lock())
            m->answerFileQuestion(id, true);
    });
    shownId = id;
}

} // namespace ks
