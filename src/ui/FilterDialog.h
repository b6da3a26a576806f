#pragma once
// A modal dialog listing text rows with check boxes, optionally with a name field above them,
// that hands the chosen rows (one flag per row, in row order) and the name to its callbacks.
// Shift-clicking a row checks or clears the range from the last plain click, undoing the
// previous range first. "Select All" or "Deselect All" stands under the list. A confirm (its
// button or Return, also from the name field) is refused with an alert while the name is
// empty or no row is checked; otherwise the callbacks run, then the dialog closes. It knows
// nothing of what the rows stand for. Made with make_shared, filled, then shown; a closed
// dialog disposes of itself. Main thread only.
#include "core/CbQueue.h"
#include "ui/Button.h"
#include "ui/Content.h"
#include "ui/Dialog.h"
#include "ui/TextArray.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ks {

struct FilterResult {
    // Empty without a name field.
    std::string name;
    std::vector<bool> checked;
};

class FilterDialog : public Dialog {
public:
    struct Format {
        // Fraction of the application window; 0 means the minimum.
        vec2 size{0.0f, 0.5f};
        vec2 minSize{380.0f, 500.0f};
        std::string title = "Title";
        std::string label = "Select tracks";
        std::string confirmText = "Confirm";
        // Shows the name field and requires a name.
        bool showName = false;
        std::string nameLabel;
    };

    explicit FilterDialog(Format format);
    ~FilterDialog() override;

    void resize() override;
    void draw() override;
    // The name field takes the keyboard focus.
    void onOpen() override;
    // The name field leaves the focus; the dialog is disposed of.
    void onClose() override;

    void addItem(const std::string& text, bool checked);
    void addItems(const std::vector<std::pair<std::string, bool>>& items);
    // The name field's caption, and both its text and its default text.
    void setFilterName(const std::string& label, const std::string& name);
    void addResultCallback(std::function<void(FilterResult)> callback);
    FilterResult getResult() const;
    bool hasChecked() const;

    // The confirm button and Return.
    void confirm();
    // After a row's check box flipped its flag.
    void onRowClick(int index, bool shift);

    struct Item {
        bool checked = false;
        std::string text;
    };

    std::string title;
    std::string label;
    std::string confirmText;
    bool showName = false;
    std::string nameLabel;
    // A deque: the check boxes hold references to the flags.
    std::deque<Item> items;
    // Leading rows that are options, not list entries: Select All leaves them alone.
    int optionCount = 0;
    int rangeAnchor = -1;
    int rangeEnd = -1;
    bool rangeValue = false;
    float listTop = 90.0f;
    Rectf mainRect;
    Rectf listRect;
    std::shared_ptr<Content> mainContent;
    std::shared_ptr<Content> listContent;
    std::shared_ptr<TextArray> nameField;
    std::shared_ptr<Button> selectAllButton;
    std::shared_ptr<Button> deselectAllButton;
    CbQueue<void(FilterResult)> resultQueue;

private:
    void updateSelectButtons();
    void setAll(bool checked);
    void setRange(int from, int to, bool checked);
    // Without reverting: a refused confirm keeps the typed name.
    void leaveNameField();
};

} // namespace ks
