// The view drop-down of the status bar: its label and menu, and choosing, creating, editing,
// duplicating and removing views through the filter dialog.
#include "timeline/StatusBar.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/StatusMessages.h"
#include "draw/FitText.h"
#include "model/TrackList.h"
#include "ui/AssetTexture.h"
#include "ui/Drawables.h"
#include "ui/Dropdown.h"
#include "ui/FilterDialog.h"
#include "ui/Menu.h"

#include <algorithm>

namespace ks {

namespace {

const Color viewBlue{0.274f, 0.749f, 1.0f};
// Row texts of the dialog are cut to this width.
constexpr float rowTextWidth = 274.0f;

// Makes the small text at the right of a menu row or of the drop-down itself, with 6 points of
// margin on either side.
std::unique_ptr<TextDrawable> sideText(const std::string& text, const Color& color)
{
    auto drawable = std::make_unique<TextDrawable>(text, 13.0f, 2);
    drawable->marginLeft = 6.0f;
    drawable->marginRight = 6.0f;
    drawable->setColor(color);
    return drawable;
}

bool holds(const std::vector<TrackGroupRef>& list, const TrackGroupRef& group)
{
    return std::find(list.begin(), list.end(), group) != list.end();
}

} // namespace

// Rebuilds the whole menu, because its rows, their digits and the edit submenu depend on the
// current list and the active view. Call it after the track list has changed, as it reads
// everything from there.
void StatusBar::refreshViewDropdown()
{
    static AssetTexture filterPicture("bFilter.png");
    viewDropdown->setMenu(createFilterMenu());
    viewDropdown->setLeftIcon(nullptr);
    if (const auto view = trackList->getActiveFilter()) {
        // The groups in the view against those in the whole show: a view of 3 in a show of 12
        // gives (3/12).
        const std::string counter =
            "(" + std::to_string(view->groups.size()) + "/" + std::to_string(trackList->countGroups(true)) + ")";
        viewDropdown->setRightIcon(sideText(counter, viewBlue));
        viewDropdown->setSelectedText("View: " + view->name);
        viewDropdown->setTextColor(ColorA(viewBlue.r, viewBlue.g, viewBlue.b, 1.0f));
    } else {
        viewDropdown->setRightIcon(TextureIcon::withTexture(filterPicture.get()));
        viewDropdown->setSelectedText("View: All");
        viewDropdown->setTextColor(ColorA(1.0f, 1.0f, 1.0f, 1.0f));
    }
}

std::shared_ptr<Menu> StatusBar::createFilterMenu()
{
    auto menu = Menu::create();
    // Stays null without an active view, so the edit entry is added with no submenu behind it.
    std::shared_ptr<Menu> edit;
    if (trackList->isFilterActive()) {
        edit = Menu::create();
        edit->addItem("Edit...", [this] { showEditFilterDialog(false); });
        edit->addItem("Duplicate...", [this] { showEditFilterDialog(true); });
        edit->addItem("Remove", [this] { removeActiveFilter(); });
    }
    menu->addSubmenuItem("Edit Active View", edit);
    menu->addItem("New View", [this] { showNewFilterDialog(); })->setLeftIcon(std::make_unique<PlusIcon>());
    menu->addCheckboxItem("Fixed Track Order", trackList->fixedTrackOrder)->callbacks.push_back([this] {
        trackList->refreshLayout();
    });
    menu->addSeparator();

    const auto& views = trackList->getFilters();
    for (size_t i = 0; i < views.size(); ++i) {
        // A view removed meanwhile is not shown again.
        auto row = menu->addItem(views[i]->name, [this, weak = std::weak_ptr<TrackFilter>(views[i])] {
            const auto view = weak.lock();
            const auto& current = trackList->getFilters();
            // A successful lock alone does not prove that the view is still listed: the callback
            // of an open edit dialog also keeps it alive. Hence the search in the current list.
            if (view && std::find(current.begin(), current.end(), view) != current.end())
                setActiveFilter(view);
        });
        // The digit keys 1 to 9 choose the first nine views.
        if (i < 9)
            row->setRightIcon(sideText(std::to_string(i + 1), Color(0.3f, 0.3f, 0.3f)));
    }
    if (!views.empty())
        menu->addSeparator();
    menu->addItem("All Tracks", [this] { setActiveFilter(nullptr); })
        ->setRightIcon(sideText("0", Color(0.3f, 0.3f, 0.3f)));
    return menu;
}

// The common path for menu, key, dialog and removal. The list must switch first, since the layout,
// the drop-down's label and the preview refresh that follow are meant to work from the new active
// view.
void StatusBar::setActiveFilter(std::shared_ptr<TrackFilter> view)
{
    trackList->setActiveFilter(std::move(view));
    trackList->layoutGroups();
    refreshViewDropdown();
    if (refreshPreview)
        refreshPreview();
    postAction(action::PreviewMode3Action);
}

void StatusBar::removeActiveFilter()
{
    // The view leaves the list before the switch to the whole show, so the menu rebuilt by
    // setActiveFilter() no longer offers it.
    trackList->removeFilter(trackList->getActiveFilter());
    setActiveFilter(nullptr);
}

// Both lists run in parallel: checked needs at least as many entries as rows, because it is
// indexed without a test. The target is passed on untouched to applyViewResult(), where null means
// a new view.
std::shared_ptr<FilterDialog> StatusBar::makeViewDialog(const std::string& title, const std::string& confirmText,
                                                        const std::vector<TrackGroupRef>& rows,
                                                        const std::vector<bool>& checked,
                                                        const std::shared_ptr<TrackFilter>& target, bool duplicate)
{
    FilterDialog::Format format;
    format.size = vec2(0.0f, 0.5f);
    format.minSize = vec2(380.0f, 500.0f);
    format.title = title;
    format.label = "Select tracks:";
    format.confirmText = confirmText;
    format.showName = true;
    format.nameLabel = "Name:";
    auto dialog = std::make_shared<FilterDialog>(format);
    for (size_t i = 0; i < rows.size(); ++i)
        dialog->addItem(utils::fitText(rows[i]->getName(), true, rowTextWidth, 13.0f), checked[i]);
    // The rows as shown: the show may change while the dialog is open.
    dialog->addResultCallback([weak = std::weak_ptr<StatusBar*>(self), rows, target, duplicate](FilterResult result) {
        if (auto bar = weak.lock())
            (*bar)->applyViewResult(rows, result, target, duplicate);
    });
    return dialog;
}

std::shared_ptr<FilterDialog> StatusBar::showNewFilterDialog()
{
    const auto& all = trackList->getGroups(true);
    auto dialog = makeViewDialog("Create View", "Create View", all, std::vector<bool>(all.size(), false), nullptr, false);
    dialog->show();
    return dialog;
}

std::shared_ptr<FilterDialog> StatusBar::showEditFilterDialog(bool duplicate)
{
    const auto view = trackList->getActiveFilter();
    if (!view)
        return nullptr;
    const auto& all = trackList->getGroups(true);
    std::vector<TrackGroupRef> rows;
    std::vector<bool> checked;
    // The row order matters, because applyViewResult() stores the checked groups in that order.
    // Take a show A, B, C, D and a view holding D, B. With fixed order the rows are A, B, C, D and
    // the view is saved as B, D. Otherwise the rows are D, B, A, C and it stays D, B.
    if (trackList->fixedTrackOrder) {
        for (const auto& g : all) {
            rows.push_back(g);
            checked.push_back(holds(view->groups, g));
        }
    } else {
        for (const auto& g : view->groups) {
            // Groups the view still lists but the show no longer has get no row, so saving drops
            // them from the view.
            if (holds(all, g)) {
                rows.push_back(g);
                checked.push_back(true);
            }
        }
        for (const auto& g : all) {
            if (!holds(view->groups, g)) {
                rows.push_back(g);
                checked.push_back(false);
            }
        }
    }
    auto dialog = makeViewDialog(duplicate ? "Create View" : "Edit View", duplicate ? "Create View" : "Save View", rows,
                                 checked, view, duplicate);
    dialog->setFilterName("Name:", duplicate ? view->name + " copy" : view->name);
    dialog->show();
    return dialog;
}

void StatusBar::applyViewResult(const std::vector<TrackGroupRef>& rows, const FilterResult& result,
                                const std::shared_ptr<TrackFilter>& target, bool duplicate)
{
    // A project load or an undo step may have removed groups while the dialog was open.
    const auto& all = trackList->getGroups(true);
    TrackFilter selection(result.name);
    // Checks and rows are matched by index, and the shorter list ends the loop. A checked group
    // that has left the show is skipped.
    for (size_t i = 0; i < rows.size() && i < result.checked.size(); ++i)
        if (result.checked[i] && holds(all, rows[i]))
            selection.groups.push_back(rows[i]);
    // With nothing left to show, the result is dropped before any view is added or altered.
    if (selection.groups.empty())
        return;

    std::shared_ptr<TrackFilter> view;
    if (!target) {
        view = trackList->addFilter(std::make_shared<TrackFilter>(""));
        // The view holds all groups for the moment, because the restore below works on this list;
        // assign() then narrows it to the selection.
        view->groups = all;
        // The new view starts from the main layout; assign keeps the items of its groups.
        view->viewOptions.restoreTrackViewItems(&view->groups, trackList->getTrackViewOptions(true).getUiParams());
    } else if (duplicate) {
        // The copy is made from the target the dialog kept, so duplicating works even if that view
        // was removed in the meantime.
        view = trackList->addFilter(std::make_shared<TrackFilter>(*target));
    } else {
        const auto& views = trackList->getFilters();
        // A view removed while its dialog was open is not brought back by saving the edit.
        if (std::find(views.begin(), views.end(), target) == views.end())
            return;
        view = target;
    }
    // New, copied and edited views all take their name and groups here, before setActiveFilter()
    // lays them out and writes the label.
    view->assign(selection);
    setActiveFilter(view);
    trackList->markChanged(true);
    pushStatusMessage("View: " + result.name, false);
}

} // namespace ks
