/*
 * Shows the name, model, subtrack sizes and frame-rate limit of the selected track group and turns
 * edits of them into model changes. update() drives the panel: it copies the group's model into
 * mDeviceConfig, has setComponents() rebuild the controls when the subtrack sizes differ from
 * those last shown, and refreshes the name and fader. The handlers do not write to mDeviceConfig.
 * They take a fresh entry of the model table, reshape it where needed and pass it to
 * changeSelectedDevice(); the next update() reads the result back from the group.
 */
#include "panels/TrackOptions.h"

#include "core/Callbacks.h"
#include "elements/ImgElement.h"
#include "elements/ElementType.h"
#include "model/TrackList.h"
#include "panels/OptionsWindow.h"
#include "panels/TrackPanelParts.h"
#include "preview/Preview.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/Focusable.h"

#include "fw/Log.h"

#include <numeric>

namespace ks {

namespace {

void show(int kind)
{
    onShowOptions.call(static_cast<ElementType>(kind));
}

// Flips every image on the last track of each active group: the second head of a buugeng runs
// the other way round.
void flipLastTracks(TrackList& list)
{
    for (const auto& g : list.getActiveGroups()) {
        const auto& tracks = g->getTracks();
        if (tracks.empty())
            continue;
        // Elements that are not images are skipped. The flag is toggled, not set, so a second call
        // undoes the first.
        for (const auto& e : tracks.back()->elements)
            if (auto img = std::dynamic_pointer_cast<ImgElement>(e)) {
                img->adjFlipY = !img->adjFlipY;
                img->markChanged();
            }
    }
}

} // namespace

TrackOptions::TrackOptions(Rectf& contentRect_, Rectf& windowRect, std::shared_ptr<TrackList> trackList,
                           std::shared_ptr<Preview> preview)
    : Content(contentRect_, windowRect), mTrackList(std::move(trackList)), mPreview(std::move(preview))
{
    background = ColorA(0.08f, 0.08f, 0.08f, 1.0f);
    setComponents();
}

TrackOptions::~TrackOptions() = default;

// Starts from empty lists and the top position, so a repeated call replaces the controls instead
// of adding to them. Without a selected group only the name field and the model drop-down are
// made. An rq1 model gets no frame-rate controls and mFpsFader stays null, which is why the other
// methods test it before use.
void TrackOptions::setComponents()
{
    components.clear();
    layoutEntries.clear();
    mSubtrackResolutions.clear();
    mSubtrackFields.clear();
    mFpsFader.reset();
    size = vec2(250.0f, 19.0f);
    layoutTop = 19;

    mNameField = std::make_shared<TextArray>(contentRect, viewRect, vec2(25.0f, 0.0f), trackpanel::nameFormat());
    addComponent(mNameField, 13.0f);
    mModelDropdown = trackpanel::modelDropdown(contentRect, viewRect, mDeviceConfig, mTrackList.get());
    addComponent(mModelDropdown, 20.0f);

    const auto group = mTrackList->getSelectedGroup();
    if (!group)
        return;
    const DeviceConfig& model = group->getDeviceConfig();
    mSubtrackResolutions = trackpanel::resolutions(model);
    const int count = model.getSegmentCount();
    const bool rq1 = model.isRq1();
    // A single subtrack gets no field: it holds the whole total, and subtrackEdited() would bring
    // any other number back to it.
    if (count > 1 && !rq1) {
        auto focus = std::make_shared<FocusGroup>();
        for (int i = 0; i < count; ++i) {
            auto format = trackpanel::numberFormat("Subtrack " + std::to_string(i + 1) + ":",
                                                   "Vertical resolution of subtrack", "px");
            format.focusGroup = focus;
            // The field edits its element of mSubtrackResolutions, where subtrackEdited() picks up
            // the new number. The vector must therefore be filled before the fields are made.
            auto field = std::make_shared<TextArrayNumeric<int>>(contentRect, viewRect, vec2(65.0f, 0.0f),
                                                                 mSubtrackResolutions[i], 1, 600, format);
            field->callbackFinished = [this] { subtrackEdited(); };
            addComponent(field, 5.0f);
            mSubtrackFields.push_back(field);
        }
    }
    // Added straight to the list at the current height, so that it shares a row with the add
    // button below: that one spans x 25 to 125, this one 135 to 230.
    if (count >= 2)
        components.push_back(std::make_shared<Button>(contentRect, viewRect, [this] { removeSubtrack(); },
                                                      vec2(135.0f, size.y),
                                                      trackpanel::buttonFormat("Remove", "Remove subtrack.", 95.0f)));
    addComponent(std::make_shared<Button>(contentRect, viewRect, [this] { addSubtrack(); }, vec2(25.0f, 0.0f),
                                          trackpanel::buttonFormat("Add subtrack", "Add new subtrack.", 100.0f)),
                 12.0f);
    if (rq1)
        return;
    auto check = std::make_shared<CheckBox>(contentRect, viewRect, vec2(72.0f, 0.0f), mFpsLimitOn,
                                            trackpanel::fpsCheckFormat());
    check->addCallback([this](fw::MouseEvent event, bool on) { fpsLimitToggled(event, on); });
    addComponent(check, 5.0f);
    mFpsFader = std::make_shared<Fader<int>>(contentRect, viewRect, vec2(25.0f, 0.0f), mFaderValue,
                                             trackpanel::fpsFaderFormat());
    mFpsFader->onValueChanged([this] { fpsFaderChanged(); });
    addComponent(mFpsFader, 5.0f);
}

// A group counts as limited when its column time differs from that of its table model, so a limit
// equal to the table's own shows as none and gives -1. An invalid model raises ExcInvalid, which
// update() catches and logs.
void TrackOptions::readFpsLimit()
{
    const DeviceConfig& table = DeviceConfig::getPresetOrCustomBase(mDeviceConfig.getType());
    const bool limited =
        mDeviceConfig.getHardware().getLimitMicroS() != table.checkValid().getHardware().getLimitMicroS();
    mFpsLimitOn = limited;
    mFpsLimit = limited ? mDeviceConfig.getMaxColPerSec() : -1;
    if (mFpsFader && mFpsFader->enabled != limited)
        mFpsFader->setEnabled(limited);
}

void TrackOptions::update()
{
    if (!active)
        return;
    mGroup = mTrackList->getSelectedGroup();
    if (mGroup) {
        mDeviceConfig = mGroup->getDeviceConfig();
        if (mDeviceConfig.getType() == 3) {
            show(OptionsWindow::kindCustomTrack);
        } else {
            // mLastDeviceConfig still holds the model of the previous pass here; it is replaced
            // further down, after the comparison.
            if (!mDeviceConfig.hasSameResolutions(mLastDeviceConfig))
                setComponents();
            mName = mGroup->getName();
            try {
                readFpsLimit();
            } catch (const DeviceConfig::ExcInvalid& e) {
                KS_LOG_W("track options: " << e.what());
            }
        }
    } else {
        show(0);
    }

    // Must come before refreshName(), which would overwrite the typed text with the group's old
    // name. mName was read before the edit, so the new name is noticed on the next pass.
    trackpanel::applyNameEdit(mNameField.get(), mGroup.get(), *mTrackList, mPreview.get());

    const bool sameGroup = mGroup == mLastGroup;
    mLastGroup = mGroup;
    if (!sameGroup || mName != mLastName || mDeviceConfig != mLastDeviceConfig) {
        refreshName();
        mLastName = mName;
        mLastDeviceConfig = mDeviceConfig;
        mFaderValue = mFpsLimit;
    }
    // Walks a copy of the list, so a control whose update leads to setComponents() cannot
    // invalidate the loop or destroy itself while it runs.
    for (const auto& c : std::vector(components))
        c->update();
}

void TrackOptions::refreshName()
{
    if (mNameField)
        mNameField->setText(mGroup ? mGroup->getName() : std::string());
    dirty = true;
}

// Keeps the group's LED total when one subtrack is edited. Missing LEDs go to the last subtrack;
// surplus ones are taken from the last backwards, leaving each at least 1. With 40/30/30 and the
// first set to 80, the sum is 140 and the excess 40: the last gives 29, the middle 11, and the
// result is 80/19/1. With the first set to 30 instead, the last grows to 40.
void TrackOptions::subtrackEdited()
{
    try {
        auto segments = mDeviceConfig.checkValid().segments;
        DeviceConfig model = DeviceConfig::getPresetOrCustomBase(mDeviceConfig.getType());
        // The edited numbers are matched to segments by index, so they are dropped if the model
        // has a different segment count by now.
        if (segments.size() != mSubtrackResolutions.size())
            return;
        // The group's own total: the subtracks share it out, it never changes here.
        const int total = mDeviceConfig.getTotalResolution();
        const int sum = std::accumulate(mSubtrackResolutions.begin(), mSubtrackResolutions.end(), 0);
        std::vector<int> counts = mSubtrackResolutions;
        if (sum < total) {
            counts.back() += total - sum;
        } else if (sum > total) {
            int excess = sum - total;
            for (auto it = counts.rbegin(); it != counts.rend() && excess > 0; ++it) {
                const int give = std::min(excess, *it - 1);
                *it -= give;
                excess -= give;
            }
            // Reached only when the total is smaller than the number of subtracks, so that even 1
            // LED each is too many.
            if (excess > 0) {
                KS_LOG_W("subtrack edit refused: " << sum << " LEDs do not fit into " << total);
                mSubtrackResolutions = trackpanel::resolutions(mDeviceConfig);
                // The next update rebuilds the fields from the model.
                mLastDeviceConfig.segments.clear();
                return;
            }
        }
        mSubtrackResolutions = counts;
        for (size_t i = 0; i < segments.size(); ++i)
            segments[i].resolution = counts[i];
        model.setSegments(segments);
        mTrackList->changeSelectedDevice(model);
    } catch (const DeviceConfig::ExcInvalid& e) {
        KS_LOG_W("track options: " << e.what());
    }
}

// Types 1, 32 and 10 have a separate table entry for the two-part form and switch to it. Type 24
// keeps its layout, and type 2 stops at two segments. Other models get a copy of their last
// segment.
void TrackOptions::addSubtrack()
{
    const int type = mDeviceConfig.getType();
    switch (type) {
    case 24:
        return;
    case 1:
        mTrackList->changeSelectedDevice(DeviceConfig::getPreset(2));
        return;
    case 32:
        mTrackList->changeSelectedDevice(DeviceConfig::getPreset(20));
        return;
    case 10:
        mTrackList->changeSelectedDevice(DeviceConfig::getPreset(11));
        // Has to follow the model change: the last track is then the one of the second head.
        flipLastTracks(*mTrackList);
        return;
    default:
        break;
    }
    if (type == 2 && mDeviceConfig.getSegmentCount() == 2)
        return;
    try {
        auto segments = mDeviceConfig.checkValid().segments;
        segments.push_back(segments.back());
        DeviceConfig model = DeviceConfig::getPresetOrCustomBase(type);
        // The enlarged list is fitted to the table model's total, so adding a subtrack does not
        // add LEDs. The total is read before setSegments() replaces the entry's own segments.
        model.setSegments(DeviceConfig::withTotalResolution(segments, model.checkValid().getTotalResolution()));
        mTrackList->changeSelectedDevice(model);
    } catch (const DeviceConfig::ExcInvalid& e) {
        KS_LOG_W("track options: " << e.what());
    }
}

// Undoes addSubtrack(): types 2, 20 and 11 return to their one-part entries 1, 32 and 10. For 20
// and 11 this happens only at two segments; with three, the general path below first drops one.
void TrackOptions::removeSubtrack()
{
    const int type = mDeviceConfig.getType();
    const int count = mDeviceConfig.getSegmentCount();
    if (type == 24)
        return;
    if (type == 2) {
        mTrackList->changeSelectedDevice(DeviceConfig::getPreset(1));
        return;
    }
    if (type == 20 && count == 2) {
        mTrackList->changeSelectedDevice(DeviceConfig::getPreset(32));
        return;
    }
    if (type == 11 && count == 2) {
        mTrackList->changeSelectedDevice(DeviceConfig::getPreset(10));
        return;
    }
    if (count <= 1)
        return;
    try {
        // At least two segments exist here, so one is left after the removal.
        auto segments = mDeviceConfig.segments;
        segments.pop_back();
        DeviceConfig model = DeviceConfig::getPresetOrCustomBase(type);
        model.setSegments(DeviceConfig::withTotalResolution(segments, model.checkValid().getTotalResolution()));
        mTrackList->changeSelectedDevice(model);
    } catch (const DeviceConfig::ExcInvalid& e) {
        KS_LOG_W("track options: " << e.what());
    }
}

// Switching on starts at 100, the fader's default value; -1 stands for no limit. The fader is
// enabled at once, without waiting for readFpsLimit() in the next update.
void TrackOptions::fpsLimitToggled(const fw::MouseEvent& event, bool on)
{
    if (!event.isLeft())
        return;
    mFpsLimit = on ? 100 : -1;
    if (mFpsFader && mFpsFader->enabled != on)
        mFpsFader->setEnabled(on);
    applyFpsLimit();
}

void TrackOptions::fpsFaderChanged()
{
    mFpsLimit = mFaderValue;
    applyFpsLimit();
}

// Starts from the table entry so that an earlier limit is not carried along, and takes the
// segments from the group so that its subtrack sizes survive the change.
void TrackOptions::applyFpsLimit()
{
    const auto group = mTrackList->getSelectedGroup();
    if (!group)
        return;
    try {
        DeviceConfig model = DeviceConfig::getPresetOrCustomBase(mDeviceConfig.getType());
        model.setSegments(group->getDeviceConfig().checkValid().segments);
        model.setMaxColPerSec(mFpsLimit);
        mTrackList->changeSelectedDevice(model);
    } catch (const DeviceConfig::ExcInvalid& e) {
        KS_LOG_W("track options: " << e.what());
    }
}

} // namespace ks
