#pragma once
// A question with a list to choose from: the message, a list of rows of which one is chosen (the
// first at the start; a click, the arrow keys, Page Up, Page Down, Home and End choose another,
// and the list scrolls to show it), then the Cancel and confirm buttons of a confirm dialog. The
// confirm button and Enter run the action with the chosen row. Main thread only.
#include "ui/ConfirmDialog.h"
#include "ui/ScrollableSelector.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

// The dialog's list: its rows are made once and handed out again on every call.
class ChoiceList : public ScrollableSelector {
public:
    ChoiceList(Rectf& parentRect, Rectf& clipRect, vec2 offset, const Format& format,
               const std::vector<std::vector<std::string>>& texts);
    std::vector<SelectorItemRef> getItems() override { return rows; }
    unsigned getItemCount() override { return static_cast<unsigned>(rows.size()); }

    size_t chosen = 0;
    std::vector<SelectorItemRef> rows;
};

class ChoiceDialog : public ConfirmDialog {
public:
    // Each row holds one text per header.
    ChoiceDialog(const std::string& text, std::vector<std::string> headers, std::vector<std::vector<std::string>> rows);
    ~ChoiceDialog() override;

    // The keys that choose another row, then those of a confirm dialog.
    void keyDown(fw::KeyEvent& event) override;

    size_t chosen() const;
    void choose(size_t row);

    // Shown with "Cancel" and `label`; `action` gets the chosen row.
    static std::shared_ptr<ChoiceDialog> showChoice(const std::string& text, std::vector<std::string> headers,
                                                    std::vector<std::vector<std::string>> rows,
                                                    const std::string& label, std::function<void(size_t)> action);

    static constexpr float dialogWidth = 480.0f;
    static constexpr int visibleRows = 8;

    std::shared_ptr<ChoiceList> list;
};

} // namespace ks
