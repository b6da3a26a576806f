/*
 * Builds the wizard's widgets once, in the constructor, and from then on shows and hides them to
 * match the update manager. Each `update` copies the progress, runs `refreshVisibility` and then
 * updates the components; `newRender` refreshes the instruction text and reports whether a redraw
 * is due; `draw` paints the background and then the components in list order. Clicks go to the
 * manager, post an action or open a web page, and what they change in the manager comes back
 * through its status and selection on a later refresh.
 */
#include "gui/dialogs/firmware/UpdateFwContent.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Developer.h"
#include "draw/Draw.h"
#include "firmware/UpdateFwManager.h"
#include "gui/WebPage.h"
#include "gui/dialogs/firmware/ExternalTooltip.h"
#include "gui/dialogs/firmware/FirmwareLinks.h"
#include "gui/dialogs/firmware/ZpoiSelector.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/FormatedPage.h"
#include "ui/ProgressCircle.h"

#include <utility>

namespace ks {

namespace {

const ColorA panelGrey(0.159f, 0.159f, 0.159f, 1.0f);

// The RQ menu is laid out for this page width, whatever the page measures.
constexpr float pageWidth = 800.0f;
constexpr float tileSide = 147.0f;
constexpr float tileGap = 20.0f;

// Base of the other formats here, which change its alignment and size: 0 is left, 1 is right or
// bottom, 2 is centred.
Button::Format bottomLeft(const std::string& text)
{
    return Button::Format()
        .setText(text)
        .setAlign(0)
        .setVerticalAlign(1)
        .setSize(vec2(147.0f, 25.0f))
        .setColor(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
        .setColorHover(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressed(panelGrey);
}

Button::Format bottomRight(const std::string& text)
{
    return bottomLeft(text).setAlign(1);
}

Button::Format tile(const std::string& text, int align = 2)
{
    return bottomLeft(text).setAlign(align).setVerticalAlign(2).setSize(vec2(tileSide, tileSide));
}

void setShown(const std::shared_ptr<UiComponent>& c, bool shown)
{
    if (!c)
        return;
    if (shown)
        c->show();
    else
        c->hide();
}

void setShown(const std::vector<std::shared_ptr<UiComponent>>& group, bool shown)
{
    for (const auto& c : group)
        setShown(c, shown);
}

} // namespace

// Centres the row: n tiles and the n - 1 gaps between them are taken from the page width and the
// rest is halved. Two tiles take 314, so the row starts at 243; three take 481 and start at 159.5.
float UpdateFwContent::rqMenuLeft(int tiles)
{
    const float n = static_cast<float>(tiles);
    return (pageWidth - (n * tileSide + (n - 1.0f) * tileGap)) * 0.5f;
}

UpdateFwContent::UpdateFwContent(Rectf& contentRect_, Rectf& windowRect_, std::shared_ptr<UpdateFwManager> manager_)
    : Content(contentRect_, windowRect_), manager(std::move(manager_))
{
    background = panelGrey;
    Rectf& area = contentRect;
    Rectf& clip = viewRect;
    // The button actions capture this raw pointer. It stays valid because the `manager` member
    // shares ownership for as long as the page exists.
    UpdateFwManager* m = manager.get();
    auto add = [this](std::shared_ptr<Button> b) {
        components.push_back(b);
        return b;
    };
    // Seven buttons share this inset, Cancel, Summary and Back at the left, the other four at the
    // right, so `refreshVisibility` has to decide which of them show.
    const vec2 corner(40.0f, 40.0f);
    cancelButton = add(std::make_shared<Button>(area, clip, [m] { m->abort(); }, corner, bottomLeft("Cancel")));
    summaryButton = add(std::make_shared<Button>(
        area, clip, [] { postAction(action::CloseFirmwareUpdate); }, corner, bottomLeft("Summary")));
    retryButton = add(std::make_shared<Button>(area, clip, [m] { m->retry(); }, corner, bottomRight("Retry")));
    selectFileButton = add(std::make_shared<Button>(area, clip, [m] { m->selectFile(); }, corner, selectFileDisabled,
                                                    bottomRight("Select file...")));
    updateButton = add(
        std::make_shared<Button>(area, clip, [m] { m->updateFirmware(); }, corner, updateDisabled, bottomRight("Update")));
    backButton = add(std::make_shared<Button>(area, clip, [m] { m->done(); }, corner, bottomLeft("Back")));
    doneButton = add(std::make_shared<Button>(area, clip, [m] { m->done(); }, corner, bottomRight("Done")));
    // Made before the manual button and the tiles, because they are given the address of its
    // `text`.
    externalTooltip = std::make_shared<ExternalTooltip>(area, clip);

    manualButton = add(std::make_shared<Button>(
        area, clip, [] { openWebPage(firmwareSupportUrl); }, vec2(0.0f, 40.0f), bottomLeft("PDF manual").setAlign(2)));
    manualButton->setStatusText(&externalTooltip->text, "For detailed update instructions\n download PDF manual.");
    startGroup.push_back(manualButton);

    struct Tile {
        const char* caption;
        std::function<void()> action;
        vec2 offset;
        const char* description;
        std::vector<std::shared_ptr<UiComponent>>* group;
        int align;
    };
    const bool rqLight = Developer::enableRqLightUpdate;
    const float x0 = rqMenuLeft(rqLight ? 3 : 2);
    // Centred tiles are placed by their offset from the middle: 167 is a tile plus a gap, and 84
    // is about half of that, for a pair. The RQ menu's tiles count from the left edge instead,
    // hence `x0` and alignment 0.
    const Tile tiles[] = {
        {"RQ Remote", [m] { m->selectRemoteMenu(); }, vec2(-167.0f, 0.0f),
         "Choose this option to update your Kestrelon\nRQ remote or RQ zuvevu Ziv controller.", &startGroup, 2},
        {"RQ Device", [m] { m->selectRqMenu(); }, vec2(0.0f, 0.0f),
         "Choose this option to update your Kestrelon\nRQ or RQ2 devices.", &startGroup, 2},
        {"ZPOI Device", [m] { m->selectZpoiMenu(); }, vec2(167.0f, 0.0f),
         "Choose this option to update your Kestrelon\nZavio Poi or Zavio Wand.", &startGroup, 2},
        {"RQ Remote", [m] { m->selectRemoteClassic(); }, vec2(-84.0f, 0.0f),
         "Select to update:\nClassic RQ remote controller.", &remoteMenuGroup, 2},
        {"RQ Zuvevu Ziv", [m] { m->selectRemotePro(); }, vec2(84.0f, 0.0f),
         "Select to update:\nRQ zuvevu Ziv controller.", &remoteMenuGroup, 2},
        {"1. RQ Chip", [m] { m->selectZpoiRqChip(); }, vec2(-84.0f, 0.0f),
         "Select to update:\nThe RQ chip of the Zavio Poi / Wand (step 1).", &zpoiMenuGroup, 2},
        {"2. ZPOI Chip", [m] { m->selectZpoiChip(); }, vec2(84.0f, 0.0f),
         "Select to update:\nThe ZPOI chip of the Zavio Poi / Wand (step 2).", &zpoiMenuGroup, 2},
        {"RQ Device", [m] { m->selectRq1(); }, vec2(x0, 0.0f),
         "Select to update:\nRQ Orbit Poi, RQ Orbit Staff, RQ Ring,\nRQ Club, RQ Fan Pair,\nRQ Wand, RQ Buugeng",
         &rqMenuGroup, 0},
        {"RQ2 Device", [m] { m->selectRq2(); }, vec2(x0 + tileSide + tileGap, 0.0f),
         "Select to update:\nRQ2 Orbit Poi, RQ2 Orbit Staff,\nRQ2 Ring, RQ2 Dragon Staff,\nRQ2 Cyr Wheel", &rqMenuGroup,
         0},
    };
    std::vector<std::pair<std::shared_ptr<Button>, std::vector<std::shared_ptr<UiComponent>>*>> made;
    for (const auto& t : tiles) {
        auto b = add(std::make_shared<Button>(area, clip, t.action, t.offset, tile(t.caption, t.align)));
        b->setStatusText(&externalTooltip->text, t.description);
        made.emplace_back(b, t.group);
    }
    // Third in the row: with the switch on, `x0` is 159.5, so this tile starts at 493.5 and ends
    // at 640.5, which leaves 159.5 at the right as well. With it off, the tile joins neither
    // `components` nor a group, so this page does not update or draw it.
    rqLightTile = std::make_shared<Button>(area, clip, [m] { m->selectRq1Light(); },
                                           vec2(x0 + 2.0f * (tileSide + tileGap), 0.0f), tile("RQ Light", 0));
    rqLightTile->setStatusText(&externalTooltip->text, "Select to update:\nRQ Light");
    if (rqLight) {
        components.push_back(rqLightTile);
        made.emplace_back(rqLightTile, &rqMenuGroup);
    }

    if (Developer::firmwareFromFile) {
        CheckBox::Format box;
        box.text = "Select firmware from file:";
        box.tooltip = "This option is for experienced user";
        box.spacing = 8;
        box.align = 1;
        box.verticalAlign = 1;
        box.boxAlign = 1;
        box.color = ColorA(0.12f, 0.12f, 0.12f, 1.0f);
        box.colorPressed = ColorA(0.442f, 0.442f, 0.458f, 1.0f);
        box.colorHover = ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f);
        box.colorText = ColorA(1.0f, 1.0f, 1.0f, 1.0f);
        fileCheckBox = std::make_shared<CheckBox>(area, clip, vec2(40.0f, 45.0f), manager->updateFromFile, box);
        components.push_back(fileCheckBox);
        startGroup.push_back(fileCheckBox);
    }
    // Reads the manager's text through a pointer; `newRender` has the manager bring it up to date.
    components.push_back(std::make_shared<FormatedPage>(area, clip, vec2(60.0f, 37.0f), &manager->instructionText));
    for (auto& [b, group] : made)
        group->push_back(b);

    ProgressCircle::Format circle;
    circle.align = 2;
    circle.verticalAlign = 2;
    circle.size = 155.0f;
    circle.textSize = 20.0f;
    circle.textColor = Color(1.0f, 1.0f, 1.0f);
    circle.fullColor = Color(0.0f, 0.63f, 1.0f);
    circle.emptyColor = Color(0.08f, 0.08f, 0.08f);
    components.push_back(std::make_shared<ProgressCircle>(area, clip, vec2(0.0f), &progress, circle));

    ScrollableSelector::Format selector;
    selector.headers = {"Device:", "Current firmware:"};
    // The version column starts past the middle; a longer name ends in "..." before it.
    selector.columnWidths = {zpoiNameColumnWidth};
    selector.alignment = ivec2(2, 0);
    zpoiSelector = std::make_shared<ZpoiSelector>(area, clip, vec2(0.0f, 177.0f), manager->deviceList, selector);
    components.push_back(zpoiSelector);

    // Last in the list, so it is drawn over the other widgets.
    components.push_back(externalTooltip);
    for (auto& c : components)
        c->resize();
    refreshVisibility();
}

UpdateFwContent::~UpdateFwContent() = default;

// The menus need selection -1, and status 0 to 3 then picks start, remote, ZPOI or RQ. Later
// statuses bring the action buttons. For example status 5 with selection 7, outside a batch and
// without the file option, shows Cancel, Update and the device list, and hides the menus and the
// tooltip.
void UpdateFwContent::refreshVisibility()
{
    // Each atomic is loaded once, so one pass cannot act on two different statuses when a worker
    // changes it halfway.
    const int s = manager->status.load();
    const int k = manager->selection.load();
    // A batch replaces Cancel with Summary and hides Update and the device list.
    const bool batch = manager->updateList.startingPoint == UpdateList::StartingPoint::Batch;
    const bool manual = !batch;
    const bool f = manager->updateFromFile;
    const bool none = k == -1;
    const bool waiting = s == 4 || s == 5 || s == 6;
    setShown(startGroup, none && s == 0);
    setShown(remoteMenuGroup, none && s == 1);
    setShown(zpoiMenuGroup, none && s == 2);
    setShown(rqMenuGroup, none && s == 3);
    setShown(backButton, none && (s == 1 || s == 2 || s == 3));
    setShown(externalTooltip, none);
    setShown(cancelButton, (waiting || s == 8) && !batch);
    setShown(summaryButton, batch);
    setShown(selectFileButton, waiting && f);
    setShown(updateButton, waiting && !f && !batch);
    setShown(retryButton, s == 8);
    setShown(doneButton, s == 11);
    setShown(zpoiSelector, (s == 5 || s == 6) && k == 7 && manual);
    // At status 4 Update or Select file can be visible already but stays disabled; 5 and 6 enable
    // it.
    const bool ready = s == 5 || s == 6;
    selectFileDisabled = updateDisabled = !ready;
}

void UpdateFwContent::update()
{
    progress = manager->getProgress();
    refreshVisibility();
    for (auto& c : components)
        c->update();
}

bool UpdateFwContent::newRender()
{
    const bool changed = manager->updateInstructionText();
    bool componentChanged = false;
    // The call stands left of `||`, so every component's `newRender` runs even after one has
    // reported a change.
    for (auto& c : components)
        componentChanged = c->newRender() || componentChanged;
    // An inactive page returns before `dirty` is cleared, so a pending redraw is still reported
    // once the page is active again.
    if (!active)
        return false;
    const bool result = changed || componentChanged || dirty;
    dirty = false;
    return result;
}

void UpdateFwContent::draw()
{
    if (!active)
        return;
    Draw::rect(viewRect, background);
    for (auto& c : components)
        c->draw();
}

} // namespace ks
