/*
 * Adds a single-choice list to a confirm dialog. The choice is one index, held by the list and
 * shared by reference with its rows; clicks write it through a row, keys through choose(), and the
 * confirm action reads it only when it runs.
 */
#include "ui/ChoiceDialog.h"

#include <algorithm>

namespace ks {

namespace {

constexpr float gapAboveList = 12.0f;

// Selecting a row overwrites the shared index, which unselects the former row by itself, so
// deselect() has nothing to do. The reference points into the list, so a row must not be used
// after its list is gone.
class ChoiceRow : public SelectorItem {
public:
    ChoiceRow(std::vector<std::string> texts, size_t& chosen, size_t index)
        : texts(std::move(texts)), chosen(chosen), index(index)
    {
    }
    std::vector<std::string> getTexts() override { return texts; }
    void select() override { chosen = index; }
    void deselect() override {}
    bool isSelected() override { return chosen == index; }

private:
    std::vector<std::string> texts;
    size_t& chosen;
    size_t index;
};

} // namespace

ChoiceList::ChoiceList(Rectf& parentRect, Rectf& clipRect, vec2 offset, const Format& format,
                       const std::vector<std::vector<std::string>>& texts)
    : ScrollableSelector(parentRect, clipRect, offset, format)
{
    for (size_t i = 0; i < texts.size(); ++i)
        rows.push_back(std::make_shared<ChoiceRow>(texts[i], chosen, i));
}

ChoiceDialog::ChoiceDialog(const std::string& text, std::vector<std::string> headers,
                           std::vector<std::vector<std::string>> rows)
    : ConfirmDialog(text, Dialog::Format(), dialogWidth)
{
    ScrollableSelector::Format f;
    f.width = dialogWidth - 2.0f * margin;
    f.visibleRows = visibleRows;
    f.headers = std::move(headers);
    // The first column takes what the others leave.
    const size_t columns = std::max<size_t>(1, f.headers.size());
    const float others = 150.0f;
    f.columnWidths = {columns > 1 ? f.width - others * static_cast<float>(columns - 1) : f.width, others};
    const vec2 at(margin, margin + messageHeight + gapAboveList);
    list = std::make_shared<ChoiceList>(rect, rect, at, f, rows);
    content->components.push_back(list);
    // The dialog grows by exactly what was added below the message, and this must happen before
    // updateRect().
    minSize.y += gapAboveList + list->localRect.getHeight();
    updateRect();
}

ChoiceDialog::~ChoiceDialog() = default;

size_t ChoiceDialog::chosen() const
{
    return list->chosen;
}

void ChoiceDialog::choose(size_t row)
{
    // Without this, size() - 1 would wrap round to a huge index. chosen() stays 0 for an empty
    // list, although no such row exists.
    if (list->rows.empty())
        return;
    // Too large a row becomes the last one: 20 in a list of 5 gives 4.
    list->chosen = std::min(row, list->rows.size() - 1);
    list->showRow(static_cast<int>(list->chosen));
    list->dirty = true;
}

void ChoiceDialog::keyDown(fw::KeyEvent& event)
{
    if (open && !event.isHandled() && !list->rows.empty()) {
        const size_t last = list->rows.size() - 1;
        // A page is 7 rows, one less than is visible, so one row of the old page stays in view.
        // From row 10 Page Up goes to 3; from row 3 it goes to 0, the comparison keeping the
        // unsigned subtraction from wrapping.
        const size_t page = static_cast<size_t>(visibleRows - 1);
        const size_t now = list->chosen;
        bool moved = true;
        switch (event.getCode()) {
        case fw::key::Up: choose(now > 0 ? now - 1 : 0); break;
        case fw::key::Down: choose(std::min(now + 1, last)); break;
        case fw::key::PageUp: choose(now > page ? now - page : 0); break;
        case fw::key::PageDown: choose(std::min(now + page, last)); break;
        case fw::key::Home: choose(0); break;
        case fw::key::End: choose(last); break;
        default: moved = false; break;
        }
        if (moved) {
            // Also when the choice was already at the end, so Up on the first row does not reach
            // the base class.
            event.setHandled();
            return;
        }
    }
    ConfirmDialog::keyDown(event);
}

std::shared_ptr<ChoiceDialog> ChoiceDialog::showChoice(const std::string& text, std::vector<std::string> headers,
                                                       std::vector<std::vector<std::string>> rows,
                                                       const std::string& label, std::function<void(size_t)> action)
{
    auto d = std::make_shared<ChoiceDialog>(text, std::move(headers), std::move(rows));
    // Raw pointer: the buttons and the Enter listener live inside the dialog.
    ChoiceDialog* self = d.get();
    // The button and Enter each get a copy of this closure. A shared pointer in it would make the
    // dialog keep itself alive.
    auto confirm = [self, action = std::move(action)] { action(self->chosen()); };
    d->addCancelButton("Cancel");
    d->addButton(label, BtnType::Confirm, confirm);
    d->setEnterAction(confirm);
    d->showCloseButton = false;
    d->show();
    return d;
}

} // namespace ks
