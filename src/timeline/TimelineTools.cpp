/*
 * Builds the row of controls once, in build(), and from then on keeps two time fields in step with
 * the selected elements. For each field, update() compares three values: what the field holds,
 * what the track list reports and the value both last agreed on. The differences tell whether the
 * user edited the field or the selection changed, and so which side is copied to the other. The
 * controls themselves are updated after that, so they see the result in the same frame. resize()
 * settles the layout rectangle first and then passes the call on to the controls.
 */
#include "timeline/TimelineTools.h"

#include "comm/DeviceList.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "model/TrackList.h"
#include "timeline/DeviceOptionsFactory.h"
#include "timeline/PlayBankButton.h"
#include "ui/CheckBox.h"
#include "ui/Combobox.h"
#include "ui/Dropdown.h"
#include "ui/Focusable.h"
#include "ui/ImgButton.h"
#include "ui/SimpleText.h"
#include "ui/TextArrayTime.h"

#include "fw/Assets.h"
#include "fw/Log.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace ks {

namespace {

const ColorA panel(0.159f, 0.159f, 0.159f, 1.0f);
const ColorA hover(0.2421f, 0.2421f, 0.2578f, 1.0f);
const ColorA boxDark(0.12f, 0.12f, 0.12f, 1.0f);
const ColorA boxPressed(0.442f, 0.442f, 0.458f, 1.0f);
const ColorA blue(0.0f, 0.4765f, 0.7968f, 1.0f);
const ColorA magenta(1.0f, 0.0f, 0.8f, 1.0f);

// A missing picture leaves the button without icon rather than the toolbar unbuilt.
fw::DataSourceRef picture(const std::string& name)
{
    try {
        return fw::loadAsset(name);
    } catch (const std::exception& e) {
        KS_LOG_E("toolbar picture " << name << " not loaded: " << e.what());
        return nullptr;
    }
}

Button::Format iconButton(const std::string& tooltip, int align, vec2 padding)
{
    Button::Format f;
    f.setTooltip(tooltip).setAlign(align).setVerticalAlign(2).setSize(vec2(20.0f, 20.0f)).setImagePadding(padding);
    return f;
}

// The field's name is its hover text: the toolbar leaves no room for a caption beside the box.
TextArray::Format timeFormat(const std::shared_ptr<FocusGroup>& focus, const std::string& name, vec2 size,
                             const ColorA& accent)
{
    TextArray::Format f;
    f.setTooltip(name)
        .setAlign(0)
        .setVerticalAlign(2)
        .setTextAlign(2)
        .setMaxLength(10)
        .setSize(size)
        .setFocusGroup(focus)
        .setColorText(accent)
        .setColorBorderFocused(accent)
        .setColorTextFocused(accent);
    return f;
}

ToolbarMenu::Format menuFormat(float minWidth)
{
    ToolbarMenu::Format f;
    f.setColorBackground(Color(0.159f, 0.159f, 0.159f)).setColorHighlight(Color(0.2421f, 0.2421f, 0.2578f));
    f.vAlign = 2;
    f.minWidth = minWidth;
    return f;
}

std::unique_ptr<TextDrawable> percentText(const std::string& text, int align, const Color& color)
{
    auto drawable = std::make_unique<TextDrawable>(text, 13.0f, align);
    drawable->setColor(color);
    return drawable;
}

} // namespace

TimelineTools::TimelineTools(Rectf& layoutRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList_)
    : Content(layoutRect, clipRect), trackList(std::move(trackList_)), self(std::make_shared<TimelineTools*>(this))
{
    background = panel;
    build();
    // lock() keeps only the shared cell holding the pointer alive, not the toolbar, so this relies
    // on the listener and the destructor running on the same thread.
    onTrackListChanged.add([weak = std::weak_ptr<TimelineTools*>(self)] {
        if (auto tools = weak.lock())
            (*tools)->dirty = true;
    });
}

TimelineTools::~TimelineTools() = default;

// Runs once, from the constructor. The order of the push_back calls is the order in which update()
// and resize() reach the controls; their places come from offset and alignment.
void TimelineTools::build()
{
    Rectf& area = contentRect;
    Rectf& clip = viewRect;
    auto focus = std::make_shared<FocusGroup>();

    newTrackDropdown = std::make_shared<Dropdown>(area, clip, vec2(0.0f), "New track", menuFormat(10.0f));
    // The menu gets a plain pointer to the track list; the shared pointer held by the toolbar
    // keeps the list alive behind it.
    newTrackDropdown->setMenu(DeviceOptionsFactory::createNewTrackMenu(trackList.get(), true));
    newTrackDropdown->setLeftIcon(std::make_unique<PlusIcon>());
    newTrackDropdown->setRightIcon(nullptr);
    components.push_back(newTrackDropdown);

    components.push_back(std::make_shared<TextArrayTime>(area, clip, vec2(100.0f, 0.0f), currentTime,
                                                         timeFormat(focus, "Current time", vec2(80.0f, 18.0f), blue)));
    components.push_back(std::make_shared<ImgButton>(area, clip, action::Play, vec2(200.0f, 0.0f), picture("bPlay.png"),
                                                     iconButton("Play (Space)", 0, vec2(1.0f, 2.0f))));
    components.push_back(std::make_shared<ImgButton>(area, clip, action::Pause, vec2(230.0f, 0.0f),
                                                     picture("bPause.png"), iconButton("Pause (Space)", 0, vec2(0.0f))));
    components.push_back(std::make_shared<ImgButton>(area, clip, action::StopToShowStart, vec2(260.0f, 0.0f),
                                                     picture("bStop.png"), iconButton("Stop", 0, vec2(0.0f))));
    startTimeField = std::make_shared<TextArrayTime>(area, clip, vec2(300.0f, 0.0f), startTimeValue,
                                                     timeFormat(focus, "Start time", vec2(66.0f, 18.0f), magenta));
    components.push_back(startTimeField);
    durationField = std::make_shared<TextArrayTime>(area, clip, vec2(370.0f, 0.0f), durationValue,
                                                    timeFormat(focus, "Duration", vec2(66.0f, 18.0f), magenta));
    // A committed duration is applied even when the selection changes in the same frame.
    durationField->callbackCommit = [this] { lastMainDuration = -1; };
    components.push_back(durationField);

    runShowButton = std::make_shared<PlayBankButton>(area, clip, vec2(456.0f, 0.0f), &currentBank,
                                                     iconButton("Run show on devices", 0, vec2(0.0f)));
    // Starts disabled to match lastDevicesConnected, which starts false: update() calls
    // setEnabled() only when the connection state differs from the remembered one.
    runShowButton->setEnabled(false);
    components.push_back(runShowButton);

    // A narrower margin before the digit keeps the selector clear of the brightness one 38 points on.
    bankCombobox = std::make_shared<Combobox<int>>(area, clip, vec2(478.0f, 0.0f), currentBank,
                                                   menuFormat(4.0f).setIndent(6.0f));
    const std::vector<Color> bankColors{PlayBankButton::ringColor(0), PlayBankButton::ringColor(1),
                                        PlayBankButton::ringColor(2), PlayBankButton::ringColor(3)};
    // Values count from 0 and texts from 1: value 0 gets the row "Bank 1" and the short label "1".
    // The value also picks the colour, so bankColors needs an entry for each bank.
    for (int bank = 0; bank < 4; ++bank) {
        auto row = bankCombobox->addOption("Bank " + std::to_string(bank + 1), bank, false);
        row->setLeftIcon(std::make_unique<ColorIndicator>(bankColors[static_cast<size_t>(bank)]));
        bankCombobox->setOptionLabel(std::to_string(bank + 1), bank);
    }
    components.push_back(bankCombobox);

    brightnessCombobox =
        std::make_shared<Combobox<int>>(area, clip, vec2(516.0f, 0.0f), brightnessLevel, menuFormat(4.0f));
    brightnessCombobox->setLeftIcon(std::make_unique<TextureIcon>(picture("iconBrightness.png"), Color(1, 1, 1)));
    const std::pair<const char*, const char*> levels[] = {{"Brightest", "100%"}, {"Brighter", "80%"},
                                                          {"Bright", "60%"},     {"Dark", "40%"},
                                                          {"Darker", "20%"},     {"Darkest", "10%"}};
    // Counts down along the table, so "Brightest" gets 5 and "Darkest" gets 0. Moving or inserting
    // a row changes the brightness level that the rows stand for, not just their order in the
    // menu.
    int value = 5;
    for (const auto& [label, percent] : levels) {
        auto row = brightnessCombobox->addOption(label, value, false);
        row->setLeftIcon(percentText(percent, 0, Color(0.3f, 0.3f, 0.3f)));
        brightnessCombobox->setOptionLabel(std::string("  ") + percent, value);
        --value;
    }
    components.push_back(brightnessCombobox);

    CheckBox::Format repeat;
    repeat.text = "Seq. repeat:";
    repeat.tooltip = "Sequence repeat";
    repeat.spacing = 8;
    repeat.align = 1;
    repeat.verticalAlign = 2;
    repeat.boxAlign = 1;
    repeat.color = boxDark;
    repeat.colorPressed = boxPressed;
    repeat.colorHover = hover;
    components.push_back(std::make_shared<CheckBox>(area, clip, vec2(250.0f, 0.0f), isRepeat, repeat));

    SimpleText::Format label;
    label.align = 1;
    label.verticalAlign = 2;
    label.textAlign = 0;
    label.fontSize = 13.0f;
    components.push_back(std::make_shared<SimpleText>(area, clip, vec2(184.0f, -1.0f), std::string("Realtime:"), label));

    Button::Format switchFormat;
    switchFormat.setAlign(1)
        .setVerticalAlign(2)
        .setSize(vec2(16.0f, 16.0f))
        .setImagePadding(vec2(2.0f, 2.0f))
        .setColor(boxDark)
        .setColorPressed(boxPressed)
        .setColorHover(hover);
    auto letter = std::make_shared<TextDrawable>("A", 13.0f, 2);
    components.push_back(std::make_shared<ImgSwitch>(
        area, clip, realtimeDisplay,
        std::vector<std::shared_ptr<DrawableBase>>{std::make_shared<EmptyDrawable>(),
                                                   std::make_shared<TextureIcon>(picture("bCheckedOn.png")), letter},
        vec2(160.0f, 0.0f), switchFormat));

    components.push_back(std::make_shared<ImgButton>(area, clip, action::Undo, vec2(120.0f, 0.0f), picture("bUndo.png"),
                                                     iconButton("Undo", 1, vec2(3.0f, 3.0f))));
    components.push_back(std::make_shared<ImgButton>(area, clip, action::Redo, vec2(90.0f, 0.0f), picture("bRedo.png"),
                                                     iconButton("Redo", 1, vec2(3.0f, 3.0f))));
    components.push_back(std::make_shared<ImgButton>(area, clip, action::ZoomOut, vec2(50.0f, 0.0f),
                                                     picture("bMinus.png"), iconButton("Zoom out", 1, vec2(3.0f, 3.0f))));
    components.push_back(std::make_shared<ImgButton>(area, clip, action::ZoomIn, vec2(20.0f, 0.0f), picture("bPlus.png"),
                                                     iconButton("Zoom in", 1, vec2(3.0f, 3.0f))));
}

void TimelineTools::update()
{
    // An inactive toolbar leaves the new-track action untaken and does not follow the selection;
    // the first active frame catches up through the remembered values.
    if (!active)
        return;
    if (takeAction(action::NewTrackFromTools))
        newTrackDropdown->openFirstSubmenu();

    const int s = trackList->getSelectionStart();
    const int d = trackList->getMainElementDuration();
    // The list still reports the last agreed start while the field holds another value, so the
    // field was edited. With 1000 on both sides and 1500 entered, the selection is moved and 1500
    // is remembered at once. Should the list settle on 1400 instead, the next frame sees 1400
    // differ from 1500 and puts 1400 into the field.
    if (s == lastSelectionStart && startTimeValue != s) {
        lastSelectionStart = startTimeValue;
        trackList->moveSelectionTo(startTimeValue);
    } else if (s != lastSelectionStart) {
        // The selection start changed by itself and wins: an edit of the field in the same frame
        // is overwritten.
        lastSelectionStart = s;
        startTimeValue = s;
    }
    if (d == lastMainDuration && durationValue != d) {
        lastMainDuration = durationValue;
        trackList->setSelectedDuration(durationValue);
    } else if (d != lastMainDuration) {
        // Unlike the start time, an edited duration survives a change of selection: only a field
        // still holding the last agreed value follows the list. The -1 set on commit leads here
        // too. With 500 in the list and 500 committed, both differ from -1, so the duration is set
        // on the selection although the number is the same.
        if (durationValue == lastMainDuration) {
            lastMainDuration = d;
            durationValue = d;
        } else {
            lastMainDuration = durationValue;
            trackList->setSelectedDuration(durationValue);
        }
    }

    // Read once into a member, so that the run button and the bank selector act on the same answer
    // even if the flag changes in between.
    devicesConnected = canRunShowOnDevices.load();
    if (devicesConnected != lastDevicesConnected) {
        lastDevicesConnected = devicesConnected;
        runShowButton->setEnabled(devicesConnected);
        bankCombobox->setEnabled(devicesConnected);
    }
    // Comes last so that the controls work with this frame's times and enabled state; an edit made
    // during this pass is found by the comparisons of the next frame.
    for (const auto& component : components)
        component->update();
}

void TimelineTools::resize()
{
    if (!active)
        return;
    // Starts again from the visible rectangle on every call, so an earlier widening does not
    // stick. A panel 800 wide starting at x 0 gets x2 = 940, and the right group is placed against
    // 940 instead of sliding over the controls on the left.
    contentRect = viewRect;
    if (contentRect.getWidth() < minLayoutWidth)
        contentRect.x2 = contentRect.x1 + minLayoutWidth;
    for (const auto& component : components)
        component->resize();
    dirty = true;
}

} // namespace ks
