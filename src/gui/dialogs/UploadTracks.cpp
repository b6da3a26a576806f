/*
 * Turns the upload manager's list into a column of rows and routes clicks and arrow keys to the
 * choice of an item. The rows keep bare pointers into that list and read name, progress and
 * selection through them, holding no copy of the choice. refresh() therefore drops the rows before
 * it has the list rebuilt; a rebuild without new rows would leave them pointing at stale items.
 */
#include "gui/dialogs/UploadTracks.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "model/TrackGroup.h"
#include "model/TrackHandle.h"
#include "ui/TextArray.h"
#include "upload/UploadManager.h"

#include <algorithm>

namespace ks {

namespace {

constexpr float kRowPitch = 29.0f;
constexpr float kRowGap = 10.0f;

} // namespace

UploadSelectTrack::UploadSelectTrack(Rectf& parentRect_, Rectf& clipRect_, const vec2& offset_, UploadTrackItem* item_)
    : UploadSelectHandle(parentRect_, clipRect_, offset_), item(item_)
{
    const auto& config = item->group->getDeviceConfig();
    // Set before setup(), which fits the name to the room this label leaves. The part index starts
    // at 0, so the first part shows 1.
    if (!config.altSegments.empty())
        rightText = std::to_string(item->partIndex + 1);
    setup({getResolutionText(), item->group->getName(), "Set track name", 50});
    refreshNameText();
}

UploadSelectTrack::~UploadSelectTrack() = default;

bool UploadSelectTrack::isPrimary()
{
    return item->selected;
}

bool UploadSelectTrack::isSelected()
{
    return false;
}

int UploadSelectTrack::getUploadBank()
{
    return item->group->getDataCacheList().getGeneratingBank();
}

int UploadSelectTrack::getProgress()
{
    return item->group->getDataCacheList().getProgress(static_cast<int>(item->partIndex));
}

void UploadSelectTrack::onClick()
{
    item->select();
    dirty = true;
}

void UploadSelectTrack::commitName()
{
    const std::string text = nameField->getText();
    auto& group = *item->group;
    // Ending an edit without changing the name also comes here, so the change is posted just for a
    // real difference.
    if (text != group.getName()) {
        group.setName(text);
        postAction(action::ShowChanged);
    }
    if (const auto& handle = group.getTrackHandle())
        handle->dirty = true;
    refreshNameText();
}

std::string UploadSelectTrack::getName()
{
    return item->group->getName();
}

std::string UploadSelectTrack::getBoxText()
{
    return getResolutionText();
}

std::string UploadSelectTrack::getResolutionText()
{
    const auto& config = item->group->getDeviceConfig();
    if (config.altSegments.empty())
        return config.getResolutionText();
    // With two segments, part index 1 reads the second one, and 2 falls through to the question
    // mark instead of reading past the end.
    if (item->partIndex < config.altSegments.size())
        return std::to_string(config.altSegments[item->partIndex].resolution);
    return "?";
}

void UploadSelectTrack::drawBox(const ColorA& textColor)
{
    const int p = getProgress();
    // Progress 0 shows "0%" and 37 shows "37%"; a negative value brings the resolution back.
    boxText = p < 0 ? getResolutionText() : std::to_string(p) + "%";
    UploadSelectHandle::drawBox(textColor);
}

UploadTracks::UploadTracks(Rectf& contentRect_, Rectf& viewRect_, std::shared_ptr<UploadManager> uploadManager_)
    : Content(contentRect_, viewRect_), uploadManager(std::move(uploadManager_))
{
    background = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    refresh();
}

UploadTracks::~UploadTracks() = default;

void UploadTracks::refresh()
{
    components.clear();
    uploadManager->createListForUpload();
    // A fresh ring leaves no rows of the previous list in the Tab order.
    rowRing = std::make_shared<FocusGroup>();
    auto& ring = rowRing;
    auto& items = uploadManager->getItems();
    for (size_t i = 0; i < items.size(); ++i) {
        auto row = std::make_shared<UploadSelectTrack>(contentRect, viewRect,
                                                       vec2(30.0f, kRowPitch * static_cast<float>(i)), &items[i]);
        row->setFocusRing(ring);
        ring->add(row);
        components.push_back(row);
    }
    // Set before resize(), which derives the page height from it: three rows give 3 * 29 - 10 =
    // 77, with no gap after the last, and zero rows would give -10, which is raised to 0.
    rowCount = static_cast<int>(items.size());
    resize();
}

void UploadTracks::update()
{
    // Generation progress moves while the page is not active too.
    for (const auto& c : components)
        c->update();
}

void UploadTracks::resize()
{
    // An empty page is 0 high: no rows, no scroll range.
    size = vec2(viewRect.getWidth(), std::max(0.0f, kRowPitch * static_cast<float>(rowCount) - kRowGap));
    Content::resize();
    dirty = true;
}

void UploadTracks::keyDown(fw::KeyEvent& event)
{
    // The unchecked cast below holds because refresh() fills components with UploadSelectTrack
    // rows; another kind of component added to this page would break it.
    const bool editing = std::any_of(components.begin(), components.end(), [](const auto& c) {
        return static_cast<UploadSelectTrack&>(*c).isEditing();
    });
    // The arrows move the caret of a name being edited, not the choice.
    if (!editing && !event.isHandled()) {
        if (event.getCode() == fw::key::Up)
            uploadManager->selectPrevious();
        else if (event.getCode() == fw::key::Down)
            uploadManager->selectNext();
    }
    for (const auto& c : components)
        c->keyDown(event);
    dirty = true;
}

} // namespace ks
