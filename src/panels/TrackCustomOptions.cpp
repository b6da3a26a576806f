/*
 * Edits the device of the selected track group when it is of type 3: number of LEDs, subtracks,
 * scale, frame limit and preview settings. update() copies the group's device into the panel's
 * fields, and the component callbacks go the other way: they change the shared custom preset and
 * hand it to changeSelectedDevice(). The next update() then reads the result back and rebuilds the
 * components if the subtrack resolutions differ. For another device type, or without a group, a
 * different panel is requested instead.
 */
#include "panels/TrackCustomOptions.h"

#include "core/Callbacks.h"
#include "elements/ElementType.h"
#include "model/TrackList.h"
#include "panels/OptionsWindow.h"
#include "panels/TrackPanelParts.h"
#include "preview/Preview.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/Focusable.h"
#include "ui/MenuItem.h"
#include "ui/SimpleText.h"

#include "fw/Log.h"

namespace ks {

namespace {

// Takes an int because the callers pass plain numbers and window kinds such as kindTrack; the
// callback expects an ElementType.
void show(int kind)
{
    onShowOptions.call(static_cast<ElementType>(kind));
}

// Preview kinds offered, in menu order; the dragon and the fan are not.
const std::pair<const char*, int> previewKinds[] = {{"Zpoi", 1}, {"Wand", 7},        {"Staff", 8},
                                                    {"Hoop", 2}, {"Wheel", 5},       {"Aerial Hoop", 6},
                                                    {"Buugeng", 3}, {"Club", 4}};

} // namespace

TrackCustomOptions::TrackCustomOptions(Rectf& contentRect_, Rectf& windowRect, std::shared_ptr<TrackList> trackList,
                                       std::shared_ptr<Preview> preview)
    : Content(contentRect_, windowRect), mTrackList(std::move(trackList)), mPreview(std::move(preview))
{
    background = ColorA(0.08f, 0.08f, 0.08f, 1.0f);
    // The values come first, because the components are built on them.
    loadFromCustomPreset();
    setComponents();
}

TrackCustomOptions::~TrackCustomOptions() = default;

// Segments are not loaded here; the subtrack rows take theirs from the selected group.
void TrackCustomOptions::loadFromCustomPreset()
{
    const DeviceConfig model = DeviceConfig::getCustomPreset();
    mTotalResolution = model.getTotalResolution();
    mVisualization = model.getVisualization();
    mLedDensity = model.getLedDensity();
    mPivotDistance = model.getPivotDistance();
    mScaleOne = model.getScaleOne();
    mMaxColPerSec = model.getMaxColPerSec();
}

std::shared_ptr<Accordion> TrackCustomOptions::appendAccordion(const std::string& title)
{
    Accordion::Format format;
    format.bodyWidth = 210;
    auto accordion = std::make_shared<Accordion>(contentRect, viewRect, vec2(20.0f, 0.0f), title, format);
    addComponent(accordion, 10.0f);
    // The callback is stored in the accordion itself, so a shared pointer in it would keep the
    // accordion alive for good. The open state is kept in the panel, since setComponents()
    // replaces the accordion.
    accordion->onToggle = [this, a = std::weak_ptr<Accordion>(accordion)] {
        if (auto shown = a.lock())
            mPreviewSettingsOpen = shown->open ? 1 : 0;
        layout();
    };
    return accordion;
}

// Builds the whole panel anew, since the number of subtrack rows depends on the group. The lists,
// the size and layoutTop are reset first, otherwise the new rows would be added to the old ones.
// Without a selected group the subtrack rows and both subtrack buttons are left out.
void TrackCustomOptions::setComponents()
{
    components.clear();
    layoutEntries.clear();
    mSubtrackResolutions.clear();
    mSubtrackFields.clear();
    size = vec2(250.0f, 19.0f);
    layoutTop = 19;

    mNameField = std::make_shared<TextArray>(contentRect, viewRect, vec2(25.0f, 0.0f), trackpanel::nameFormat());
    addComponent(mNameField, 13.0f);
    mModelDropdown = trackpanel::modelDropdown(contentRect, viewRect, mDeviceConfig, mTrackList.get());
    addComponent(mModelDropdown, 20.0f);

    // One group for the number fields of this build. The lambda refers to the local pointer but
    // copies it into each format, so the group outlives this method.
    auto focus = std::make_shared<FocusGroup>();
    auto number = [&focus](std::string label, std::string tooltip, std::string unit) {
        auto f = trackpanel::numberFormat(label, tooltip, unit);
        f.focusGroup = focus;
        return f;
    };
    auto total = std::make_shared<TextArrayNumeric<int>>(
        contentRect, viewRect, vec2(65.0f, 0.0f), mTotalResolution, 1, 600,
        number("Number of LEDs:", "Vertical resolution (LED strip length)", "px"));
    total->callbackFinished = [this] { applyCustomDevice(); };
    addComponent(total, 5.0f);

    const auto group = mTrackList->getSelectedGroup();
    if (group) {
        const DeviceConfig& model = group->getDeviceConfig();
        // The rows edit these entries in place, so the vector must be filled before the first row
        // is made and must not change its size while the rows exist.
        mSubtrackResolutions = trackpanel::resolutions(model);
        const int count = model.getSegmentCount();
        // A single segment gets no row of its own, as the total above already sets it. With three
        // segments there are rows for subtracks 1 to 3.
        if (count > 1)
            for (int i = 0; i < count; ++i) {
                auto field = std::make_shared<TextArrayNumeric<int>>(
                    contentRect, viewRect, vec2(65.0f, 0.0f), mSubtrackResolutions[i], 1, 600,
                    number("Subtrack " + std::to_string(i + 1) + ":", "Vertical resolution of subtrack", "px"));
                field->callbackFinished = [this] { subtrackEdited(); };
                addComponent(field, 5.0f);
                mSubtrackFields.push_back(field);
            }
        // Pushed directly at the current height instead of through addComponent(), so the panel
        // does not grow and the add button that follows shares its row.
        if (count >= 2)
            components.push_back(std::make_shared<Button>(
                contentRect, viewRect, [this] { removeSubtrack(); }, vec2(135.0f, size.y),
                trackpanel::buttonFormat("Remove", "Remove subtrack.", 95.0f)));
        addComponent(std::make_shared<Button>(contentRect, viewRect, [this] { addSubtrack(); }, vec2(25.0f, 0.0f),
                                              trackpanel::buttonFormat("Add subtrack", "Add new subtrack.", 100.0f)),
                     12.0f);
    }

    auto scaleFormat = number("Scale 1:", "Column width (pixel duration)\nin microseconds", "micros.");
    scaleFormat.defaultText = "1840";
    auto scale = std::make_shared<TextArrayNumeric<double>>(contentRect, viewRect, vec2(65.0f, 0.0f), mScaleOne,
                                                            420.0, 9999.0, scaleFormat);
    scale->callbackFinished = [this] { applyCustomDevice(); };
    addComponent(scale, 5.0f);

    auto check = std::make_shared<CheckBox>(contentRect, viewRect, vec2(72.0f, 0.0f), mFpsLimitOn,
                                            trackpanel::fpsCheckFormat());
    check->addCallback([this](fw::MouseEvent event, bool on) { fpsLimitToggled(event, on); });
    addComponent(check, 5.0f);
    mFpsFader = std::make_shared<Fader<int>>(contentRect, viewRect, vec2(25.0f, 0.0f), mFaderValue,
                                             trackpanel::fpsFaderFormat());
    // The fader has its own variable because mMaxColPerSec is also -1, for no limit, which is not
    // a fader position.
    mFpsFader->onValueChanged([this] {
        mMaxColPerSec = mFaderValue;
        applyCustomDevice();
    });
    addComponent(mFpsFader, 5.0f);

    mPreviewSection = appendAccordion("Preview setting");
    Content& inner = *mPreviewSection->content;
    auto density = std::make_shared<TextArrayNumeric<float>>(inner.contentRect, viewRect, vec2(45.0f, 0.0f),
                                                             mLedDensity, 30.0f, 500.0f,
                                                             number("LED density:", "Number of LEDs per meter", "LED/m"));
    density->callbackFinished = [this] { applyCustomDevice(); };
    inner.addComponent(density, 5.0f);
    auto pivot = std::make_shared<TextArrayNumeric<float>>(
        inner.contentRect, viewRect, vec2(45.0f, 0.0f), mPivotDistance, 0.0f, 300.0f,
        number("First LED distance:", "Distance from the center\nof rotation", "cm"));
    pivot->callbackFinished = [this] { applyCustomDevice(); };
    inner.addComponent(pivot, 5.0f);
    SimpleText::Format textFormat;
    textFormat.fontSize = 13.0f;
    // Placed by hand at the current height, 4 lower than the row, so that the dropdown added next
    // stands beside it.
    inner.components.push_back(std::make_shared<SimpleText>(inner.contentRect, viewRect,
                                                            vec2(25.0f, inner.size.y + 4.0f),
                                                            std::string("Preview type:"), textFormat));
    mVisualizationDropdown = std::make_shared<Combobox<int>>(inner.contentRect, viewRect, vec2(115.0f, 0.0f),
                                                             mVisualization, trackpanel::dropdownFormat(0.0f));
    for (const auto& [label, kind] : previewKinds) {
        auto row = mVisualizationDropdown->addOption(label, kind, true);
        row->callbacks.emplace_back([this] { applyCustomDevice(); });
    }
    inner.addComponent(mVisualizationDropdown, 10.0f);

    addComponent(std::make_shared<Button>(contentRect, viewRect, [this] { reset(); }, vec2(25.0f, 0.0f),
                                          trackpanel::buttonFormat("Reset", "Reset values to default", 100.0f)),
                 5.0f);
    // Restores the state that onToggle recorded before the rebuild.
    if (mPreviewSettingsOpen)
        mPreviewSection->setOpen(true, true);
}

void TrackCustomOptions::resize()
{
    for (const auto& c : components)
        c->resize();
    dirty = true;
}

// The panel's values are overwritten from the group on each active update, so an edit lasts only
// once its callback has applied it to the device.
void TrackCustomOptions::update()
{
    if (!active)
        return;
    mGroup = mTrackList->getSelectedGroup();
    if (mGroup) {
        mDeviceConfig = mGroup->getDeviceConfig();
        if (mDeviceConfig.getType() == 3) {
            // mLastDeviceConfig is renewed further down, so one change of the resolutions causes
            // one rebuild. Adding, removing and editing subtracks rely on this to get matching
            // rows.
            if (!mDeviceConfig.hasSameResolutions(mLastDeviceConfig)) {
                setComponents();
                KS_LOG_I("Segments changed");
            }
            mName = mGroup->getName();
            mTotalResolution = mDeviceConfig.getTotalResolution();
            mVisualization = mDeviceConfig.getVisualization();
            mLedDensity = mDeviceConfig.getLedDensity();
            mPivotDistance = mDeviceConfig.getPivotDistance();
            mScaleOne = mDeviceConfig.getScaleOne();
            try {
                const DeviceConfig& reference = DeviceConfig::getPresetOrCustomBase(3);
                // No flag for the limit is read: it counts as on when the hardware limit differs
                // from that of the reference for type 3. If checkValid() throws, the limit values
                // of the last update stay.
                const bool limited = mDeviceConfig.getHardware().getLimitMicroS() !=
                                     reference.checkValid().getHardware().getLimitMicroS();
                mFpsLimitOn = limited;
                mMaxColPerSec = limited ? mDeviceConfig.getMaxColPerSec() : -1;
                if (mFpsFader && mFpsFader->enabled != limited)
                    mFpsFader->setEnabled(limited);
            } catch (const DeviceConfig::ExcInvalid& e) {
                KS_LOG_W("custom track options: " << e.what());
            }
        } else {
            show(OptionsWindow::kindTrack);
        }
    } else {
        show(0);
    }

    trackpanel::applyNameEdit(mNameField.get(), mGroup.get(), *mTrackList, mPreview.get());

    // The group is compared too, because two groups can have equal names and devices and the name
    // field must still be refreshed.
    const bool sameGroup = mGroup == mLastGroup;
    mLastGroup = mGroup;
    if (!sameGroup || mName != mLastName || mDeviceConfig != mLastDeviceConfig) {
        refreshName();
        mLastName = mName;
        mLastDeviceConfig = mDeviceConfig;
        mFaderValue = mMaxColPerSec;
        KS_LOG_I("Track changed!");
    }
    // Iterates over a copy, which keeps the loop and the components valid if an update changes the
    // list.
    for (const auto& c : std::vector(components))
        c->update();
}

void TrackCustomOptions::refreshName()
{
    if (mNameField)
        mNameField->setText(mGroup ? mGroup->getName() : std::string());
    dirty = true;
}

// Starts from the segments of the group, puts the panel's values into the shared custom preset and
// applies that to the selection. An invalid device throws in checkValid() before the preset is
// touched, so it is logged and nothing changes.
void TrackCustomOptions::applyCustomDevice()
{
    const auto group = mTrackList->getSelectedGroup();
    if (!group)
        return;
    try {
        const DeviceConfig& current = group->getDeviceConfig().checkValid();
        auto segments = current.segments;
        DeviceConfig& model = DeviceConfig::getCustomPreset();
        // The segments are refitted just for a new total. Otherwise editing the scale, for
        // example, could disturb the split between the subtracks.
        if (current.getTotalResolution() != mTotalResolution)
            segments = DeviceConfig::withTotalResolution(segments, mTotalResolution);
        model.setSegments(segments);
        model.setVisualization(mVisualization);
        model.setPivotDistance(mPivotDistance);
        model.setScaleOne(mScaleOne);
        model.setMaxColPerSec(mMaxColPerSec);
        model.setLedDensity(mLedDensity);
        mTrackList->changeSelectedDevice(model);
    } catch (const DeviceConfig::ExcInvalid& e) {
        KS_LOG_W("custom track options: " << e.what());
    }
}

void TrackCustomOptions::subtrackEdited()
{
    const auto group = mTrackList->getSelectedGroup();
    if (!group)
        return;
    try {
        auto segments = group->getDeviceConfig().checkValid().segments;
        // The rows may still belong to a device with another number of segments, such as three
        // rows for two segments. Such an edit is dropped, and it also keeps the index below in
        // range.
        if (segments.size() != mSubtrackResolutions.size())
            return;
        for (size_t i = 0; i < segments.size(); ++i)
            segments[i].resolution = mSubtrackResolutions[i];
        DeviceConfig& model = DeviceConfig::getCustomPreset();
        model.setSegments(segments);
        mTrackList->changeSelectedDevice(model);
    } catch (const DeviceConfig::ExcInvalid& e) {
        KS_LOG_W("custom track options: " << e.what());
    }
}

void TrackCustomOptions::addSubtrack()
{
    const auto group = mTrackList->getSelectedGroup();
    if (!group)
        return;
    try {
        auto segments = group->getDeviceConfig().checkValid().segments;
        // The new subtrack is a copy of the last one: resolutions 20 and 30 become 20, 30 and 30.
        // The rows are not rebuilt here but in the next update(), which sees the changed
        // resolutions.
        segments.push_back(segments.back());
        DeviceConfig& model = DeviceConfig::getCustomPreset();
        model.setSegments(segments);
        mTrackList->changeSelectedDevice(model);
    } catch (const DeviceConfig::ExcInvalid& e) {
        KS_LOG_W("custom track options: " << e.what());
    }
}

// Drops the last subtrack, whichever row was edited before: 20, 30 and 40 become 20 and 30. The
// check on the count keeps at least one segment, even if the button of an earlier build is still
// there.
void TrackCustomOptions::removeSubtrack()
{
    const auto group = mTrackList->getSelectedGroup();
    if (!group || group->getDeviceConfig().getSegmentCount() <= 1)
        return;
    auto segments = group->getDeviceConfig().segments;
    segments.pop_back();
    DeviceConfig& model = DeviceConfig::getCustomPreset();
    model.setSegments(segments);
    mTrackList->changeSelectedDevice(model);
}

void TrackCustomOptions::fpsLimitToggled(const fw::MouseEvent& event, bool on)
{
    if (!event.isLeft())
        return;
    // A limit that is switched on starts at 100, and -1 stands for none. The next update() derives
    // the check mark and the fader state from the device again.
    mMaxColPerSec = on ? 100 : -1;
    if (mFpsFader && mFpsFader->enabled != on)
        mFpsFader->setEnabled(on);
    applyCustomDevice();
}

// The order matters: the preset is renewed, then copied into the panel, then applied. Without the
// middle step applyCustomDevice() would write the old panel values back into the preset. The
// segments still come from the group, so they are changed only if the preset has another total.
void TrackCustomOptions::reset()
{
    DeviceConfig::updateCustomPreset();
    loadFromCustomPreset();
    applyCustomDevice();
}

} // namespace ks
