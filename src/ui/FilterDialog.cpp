/*
 * Builds a dialog with a scrolling list of check boxes and an optional name field, and hands the
 * chosen name and flags to registered callbacks. The rows' state lives in items, which the boxes,
 * the range selection and the select buttons all work on. Changes made by a click or by the select
 * buttons end in updateSelectButtons, which swaps the two buttons to match. Confirming takes a
 * snapshot, checks it, runs the callbacks and closes; Cancel closes without calling them. Rows can
 * be added once the constructor has made the list and both buttons.
 */
#include "ui/FilterDialog.h"

#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "ui/CheckBox.h"
#include "ui/ConfirmDialog.h"
#include "ui/KeyShortcutListener.h"
#include "ui/ScrollableWindow.h"
#include "ui/SimpleText.h"

#include "fw/Log.h"

#include <algorithm>

namespace ks {

namespace {

const ColorA panelFill{0.159f, 0.159f, 0.159f, 1.0f};
const ColorA white{1.0f, 1.0f, 1.0f, 1.0f};
constexpr float sideMargin = 35.0f;
constexpr float bottomMargin = 65.0f;

Button::Format footerButton(const std::string& text, const ColorA& color, int align, float width)
{
    Button::Format f;
    f.setText(text)
        .setAlign(align)
        .setVerticalAlign(1)
        .setSize(vec2(width, 20.0f))
        .setColor(color)
        .setColorHover(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressed(ColorA(0.66f, 0.66f, 0.66f, 1.0f));
    return f;
}

float buttonWidth(const std::string& text)
{
    // Leaves 20 units around the text but never goes below 60: a text 30 wide gives 60, one 70
    // wide gives 90.
    return std::max(Draw::textWidth(text, 13.0f).x + 20.0f, 60.0f);
}

} // namespace

FilterDialog::FilterDialog(Format format)
    : Dialog(Dialog::Format()), title(format.title), label(format.label), confirmText(format.confirmText),
      showName(format.showName), nameLabel(format.nameLabel)
{
    sizeFraction = format.size;
    minSize = format.minSize;
    // The list starts below the caption: at 60 + 30 = 90 without a name field, and 36 lower, at
    // 126, with one. resize reads this value, so it must be set before the call below.
    listTop = showName ? 60.0f + 36.0f + 30.0f : 60.0f + 30.0f;
    // The windows below are built from mainRect and listRect, so both must be computed first. The
    // qualified name states that this class's own version runs during construction.
    FilterDialog::resize();

    auto mainWindow = std::make_shared<SimpleWindow>(mainRect);
    // Windows are drawn in the order they are added, so the main window must come before the list
    // that lies on top of it.
    windows.push_back(mainWindow);
    mainContent = std::make_shared<Content>(mainWindow->contentRect, mainWindow->viewRect);
    mainContent->background = panelFill;
    mainWindow->addContent(mainContent);
    Rectf& page = mainContent->contentRect;

    KeyShortcut enter;
    enter.key = fw::key::Return;
    mainContent->components.push_back(std::make_shared<KeyShortcutListener>(enter, [this] { confirm(); }));

    SimpleText::Format titleFormat;
    titleFormat.color = white;
    titleFormat.align = 2;
    titleFormat.fontSize = 18.0f;
    mainContent->components.push_back(std::make_shared<SimpleText>(page, page, vec2(0.0f, 15.0f), title, titleFormat));

    if (showName) {
        TextArray::Format f;
        f.setText(nameLabel)
            .setSize(vec2(150.0f, 22.0f))
            .setMaxLength(25)
            .setColor(ColorA(0.08f, 0.08f, 0.08f, 1.0f))
            .setColorBorder(ColorA(0.0f, 0.0f, 0.0f, 0.0f))
            .setColorText(white)
            .setColorFocused(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f))
            .setColorBorderFocused(ColorA(0.0f, 0.0f, 0.0f, 0.0f));
        nameField = std::make_shared<TextArray>(page, page, vec2(0.0f, 60.0f), f);
        mainContent->components.push_back(nameField);
    }

    SimpleText::Format captionFormat;
    captionFormat.color = white;
    mainContent->components.push_back(std::make_shared<SimpleText>(
        page, page, vec2(0.0f, showName ? 96.0f : 60.0f), label, captionFormat));

    const float cancelWidth = buttonWidth("Cancel");
    mainContent->components.push_back(std::make_shared<Button>(
        page, page, [this] { close(); }, vec2(0.0f, 20.0f), footerButton("Cancel", panelFill, 1, cancelWidth)));
    // Shifted by the width of Cancel plus a gap of 5, so the two buttons stand side by side
    // whatever their texts measure.
    mainContent->components.push_back(std::make_shared<Button>(
        page, page, [this] { confirm(); }, vec2(cancelWidth + 5.0f, 20.0f),
        footerButton(confirmText, ColorA(0.22f, 0.22f, 0.22f, 1.0f), 1, buttonWidth(confirmText))));

    const ColorA selectColor(0.22f, 0.22f, 0.22f, 1.0f);
    // Select All and Deselect All share one position and size, so just one of them may be visible
    // at a time. updateSelectButtons makes the choice whenever a row is added or changed.
    selectAllButton = std::make_shared<Button>(
        page, page, [this] { setAll(true); }, vec2(0.0f, 20.0f), footerButton("Select All", selectColor, 0, 80.0f));
    selectAllButton->hide();
    deselectAllButton = std::make_shared<Button>(page, page, [this] { setAll(false); }, vec2(0.0f, 20.0f),
                                                 footerButton("Deselect All", selectColor, 0, 80.0f));
    mainContent->components.push_back(selectAllButton);
    mainContent->components.push_back(deselectAllButton);

    auto listWindow = std::make_shared<ScrollableWindow>(listRect);
    Scrollbar::Format bars;
    bars.normalColor = Color(0.345f, 0.345f, 0.345f);
    bars.trackColor = Color(0.159f, 0.159f, 0.159f);
    bars.hoverColor = Color(0.44f, 0.44f, 0.44f);
    bars.pressedColor = Color(0.442f, 0.442f, 0.458f);
    bars.thickness = 12.0f;
    listWindow->setScrollbarFormat(bars);
    listWindow->setVerticalScrollOnly();
    windows.push_back(listWindow);
    listContent = std::make_shared<Content>(listWindow->contentRect, listWindow->viewRect);
    listContent->background = panelFill;
    listWindow->addContent(listContent);
}

FilterDialog::~FilterDialog() = default;

void FilterDialog::resize()
{
    updateRect();
    mainRect = Rectf(rect.x1 + sideMargin, rect.y1, rect.x2 - sideMargin, rect.y2);
    listRect = Rectf(rect.x1 + sideMargin, rect.y1 + listTop, rect.x2 - sideMargin, rect.y2 - bottomMargin);
    // The rectangles are updated even while the dialog is closed, which the constructor relies on;
    // the windows and the close button follow only when it is open.
    if (!open)
        return;
    for (auto& w : windows)
        w->resize();
    closeButton.resize();
}

void FilterDialog::draw()
{
    if (!open)
        return;
    drawBackdrop(panelFill);
    for (auto& w : windows)
        w->draw();
    if (showCloseButton)
        closeButton.draw();
    ViewStack::pop();
}

void FilterDialog::onOpen()
{
    if (nameField)
        nameField->focus();
}

void FilterDialog::onClose()
{
    // Takes the focus off the name field before the dialog is marked as disposed. After confirm
    // this has already happened, and the focus test makes the second call do nothing.
    leaveNameField();
    disposed = true;
}

void FilterDialog::leaveNameField()
{
    if (nameField && nameField->focused)
        nameField->unfocus();
}

void FilterDialog::addItem(const std::string& text, bool checked)
{
    const int index = static_cast<int>(items.size());
    Item& item = items.emplace_back(Item{checked, text});
    CheckBox::Format f;
    f.text = text;
    f.color = ColorA(0.08f, 0.08f, 0.08f, 1.0f);
    f.colorPressed = ColorA(0.442f, 0.442f, 0.458f, 1.0f);
    f.colorHover = ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f);
    f.colorText = white;
    // The box gets the row's own flag, and nothing here copies a box's state back. A click
    // therefore reaches items through that reference, and items must not move its elements as it
    // grows.
    auto box = std::make_shared<CheckBox>(listContent->contentRect, listContent->viewRect, vec2(0.0f), item.checked, f);
    // Captures the index because range selection counts in rows; it stays right as long as rows
    // are only appended.
    box->addCallback([this, index](fw::MouseEvent event, bool) { onRowClick(index, event.isShiftDown()); });
    listContent->addComponent(box, 10.0f);
    updateSelectButtons();
}

void FilterDialog::addItems(const std::vector<std::pair<std::string, bool>>& list)
{
    for (const auto& [text, checked] : list)
        addItem(text, checked);
}

void FilterDialog::setFilterName(const std::string& caption, const std::string& name)
{
    // A dialog built without a name field ignores the call.
    if (!nameField)
        return;
    nameLabel = caption;
    nameField->format.text = caption;
    // The caption is written straight into the format, so its width has to be measured again here.
    // An empty caption takes no room, not even the gap.
    nameField->captionWidth = caption.empty() ? 0.0f : TextArray::measureText(caption).x + nameField->format.labelGap;
    nameField->setDefaultText(name);
    nameField->setText(name);
}

void FilterDialog::addResultCallback(std::function<void(FilterResult)> callback)
{
    resultQueue.add(std::move(callback));
}

FilterResult FilterDialog::getResult() const
{
    FilterResult result;
    if (showName && nameField)
        result.name = nameField->getText();
    // One flag per row in the order the rows were added, including the leading option rows, so a
    // callback can match flags to rows by index.
    for (const auto& item : items)
        result.checked.push_back(item.checked);
    return result;
}

bool FilterDialog::hasChecked() const
{
    // False for an empty list, so a dialog without rows cannot be confirmed.
    return std::any_of(items.begin(), items.end(), [](const Item& i) { return i.checked; });
}

void FilterDialog::confirm()
{
    // The checks and the callbacks use this one snapshot, taken before the name field loses the
    // focus.
    const FilterResult result = getResult();
    leaveNameField();
    // The name is checked before the rows, so when both are missing the user sees the name alert
    // first. Either alert returns early and leaves the dialog open with its state kept.
    if (showName && result.name.empty()) {
        ConfirmDialog::showAlert("Name is empty\n\nPlease provide a filter name.");
        return;
    }
    if (!hasChecked()) {
        ConfirmDialog::showAlert("Nothing selected\n\nPlease select at least one track.");
        return;
    }
    // Callbacks run while the dialog is still open; closing comes last because onClose marks it as
    // disposed.
    resultQueue.call(result);
    close();
}

void FilterDialog::setRange(int from, int to, bool checked)
{
    const int last = static_cast<int>(items.size()) - 1;
    // Both ends are included, in either order, and cut to the existing rows: (5, 2) covers rows 2
    // to 5, and with 4 rows (2, 9) covers 2 and 3. With no rows, last is -1 and the loop does not
    // run.
    for (int i = std::max(std::min(from, to), 0); i <= std::min(std::max(from, to), last); ++i)
        items[static_cast<size_t>(i)].checked = checked;
}

void FilterDialog::onRowClick(int index, bool shift)
{
    // An anchor of -1 means there is no starting row yet, so a shift click then counts as a plain
    // one.
    if (shift && rangeAnchor != -1) {
        // The old range is undone before the new one is set, or rows shared by both would end up
        // wrong. After checking row 2, a shift click on 6 checks 2 to 6; another on 4 clears 2 to
        // 6 and checks 2 to 4. Rows that drop out get the opposite of the anchor's value, not the
        // state they had before.
        setRange(rangeAnchor, rangeEnd, !rangeValue);
        setRange(rangeAnchor, index, rangeValue);
        rangeEnd = index;
    } else {
        rangeAnchor = rangeEnd = index;
        // Later shift clicks spread the state this row has now, so starting from a row that was
        // just unchecked clears a range.
        rangeValue = items[static_cast<size_t>(index)].checked;
    }
    KS_LOG_I(index << " checked, shift down: " << (shift ? 1 : 0));
    updateSelectButtons();
}

void FilterDialog::setAll(bool checked)
{
    // The first optionCount rows keep their state. The clamp matters because a negative count cast
    // to size_t would be huge and the loop would skip every row.
    for (size_t i = static_cast<size_t>(std::max(optionCount, 0)); i < items.size(); ++i)
        items[i].checked = checked;
    updateSelectButtons();
}

void FilterDialog::updateSelectButtons()
{
    bool any = false;
    // Starts at the same row as setAll, so the button offered matches the rows it will change.
    // With optionCount 2 and just rows 0 and 1 checked, Select All is shown; one checked row from
    // 2 on switches to Deselect All.
    for (size_t i = static_cast<size_t>(std::max(optionCount, 0)); i < items.size(); ++i)
        any = any || items[i].checked;
    if (any) {
        selectAllButton->hide();
        deselectAllButton->show();
    } else {
        deselectAllButton->hide();
        selectAllButton->show();
    }
}

} // namespace ks
