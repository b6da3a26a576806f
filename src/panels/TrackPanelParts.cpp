/*
 * Builds the control formats and the model drop-down for the track group panels, and holds two
 * helpers that work on their data. The format functions return fresh values, so a caller can
 * adjust its copy, as TrackOptions does with the focus group of its number fields. resolutions()
 * supplies the numbers those fields edit, and applyNameEdit() is polled from a panel's update to
 * carry a typed name over to the group.
 */
#include "panels/TrackPanelParts.h"

#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "preview/Preview.h"

#include "timeline/DeviceOptionsFactory.h"

namespace ks::trackpanel {

namespace {

const ColorA fieldGrey(0.2421f, 0.2421f, 0.2578f, 1.0f);
const ColorA darkGrey(0.159f, 0.159f, 0.159f, 1.0f);
const ColorA hoverGrey(0.442f, 0.442f, 0.458f, 1.0f);
const ColorA blue(0.0f, 0.4765f, 0.7968f, 1.0f);

} // namespace

// Background and border are transparent until the field has focus, so the name looks like plain
// text and turns into a box only while it is edited.
TextArray::Format nameFormat()
{
    TextArray::Format f;
    f.text = "Track:";
    f.tooltip = "Set track name";
    f.size = vec2(150.0f, 18.0f);
    f.maxLength = 25;
    f.colorBackground = ColorA(0.0f, 0.0f, 0.0f, 0.0f);
    f.colorBorder = ColorA(0.0f, 0.0f, 0.0f, 0.0f);
    f.colorText = ColorA(1.0f, 1.0f, 1.0f, 1.0f);
    f.colorBackgroundFocused = ColorA(0.0f, 0.0f, 0.0f, 1.0f);
    f.colorBorderFocused = ColorA(1.0f, 1.0f, 1.0f, 1.0f);
    return f;
}

// Four characters are enough for the subtrack fields, whose range ends at 600. The disabled border
// has the colour of the disabled background, so it does not stand out.
TextArray::Format numberFormat(const std::string& label, const std::string& tooltip, const std::string& unit)
{
    TextArray::Format f;
    f.text = label;
    f.tooltip = tooltip;
    f.unitLabel = unit;
    f.size = vec2(50.0f, 20.0f);
    f.align = 1;
    f.verticalAlign = 0;
    f.textAlign = 2;
    f.maxLength = 4;
    f.colorBackground = fieldGrey;
    f.colorBackgroundFocused = ColorA(0.0f, 0.0f, 0.0f, 1.0f);
    f.colorBackgroundDisabled = darkGrey;
    f.colorBorderDisabled = darkGrey;
    f.roundingFactor = 0;
    return f;
}

Button::Format buttonFormat(const std::string& text, const std::string& tooltip, float width)
{
    Button::Format f;
    f.text = text;
    f.tooltip = tooltip;
    f.textAlign = 2;
    f.fontSize = 13.0f;
    f.color = fieldGrey;
    f.colorPressed = blue;
    f.colorHover = hoverGrey;
    f.colorText = ColorA(1.0f, 1.0f, 1.0f, 1.0f);
    f.drawBackground = true;
    f.size = vec2(width, 20.0f);
    return f;
}

CheckBox::Format fpsCheckFormat()
{
    CheckBox::Format f;
    f.text = "FPS limit:";
    f.tooltip = "Frame rate limit. Enable for static or\nslowly moving devices to dramatically\n"
                "reduce show size & improve upload\nspeed, with minimum quality impact.";
    f.color = fieldGrey;
    f.colorPressed = hoverGrey;
    f.colorHover = fieldGrey;
    f.colorText = ColorA(1.0f, 1.0f, 1.0f, 1.0f);
    f.spacing = 10;
    f.align = 0;
    f.verticalAlign = 0;
    f.boxAlign = 1;
    return f;
}

// The outer breakpoints equal the text limits of 10 and 500, so change them together. The default
// of 100 is also the value TrackOptions sets when the limit is switched on.
Fader<int>::Format fpsFaderFormat()
{
    Fader<int>::Format f;
    f.setLabel("Frame rate:").setUnitLabel("FPS").setSize(vec2(200.0f, 32.0f)).setAlign(0).setVerticalAlign(0);
    f.setTextMinMax(10, 500).setIncrementVals(10, 50).setScaleBreakpoints({10.0f, 100.0f, 500.0f});
    f.setTextHorizontalOffset(36.0f).setDefaultValue(100);
    // No limit shows as an empty number.
    f.addUniqueValue("-1", " ");
    return f;
}

ToolbarMenu::Format dropdownFormat(float indent)
{
    ToolbarMenu::Format f;
    f.minWidth = -1.0f;
    f.height = 20.0f;
    // The same numbers as fieldGrey and blue above, without alpha; a change of those colours has
    // to be repeated here.
    f.setColorBackground(Color(0.2421f, 0.2421f, 0.2578f)).setColorHighlight(Color(0.0f, 0.4765f, 0.7968f));
    f.setIndent(indent);
    return f;
}

// The menu carries out the model change, while the labels give the text for the bound model.
// TrackOptions binds its mDeviceConfig, which it refreshes from the group on update, so the box
// follows the selection.
std::shared_ptr<Combobox<DeviceConfig>> modelDropdown(Rectf& parent, Rectf& clip, DeviceConfig& bound,
                                                      TrackList* trackList)
{
    auto box = std::make_shared<Combobox<DeviceConfig>>(parent, clip, vec2(25.0f, 0.0f), bound, dropdownFormat(10.0f));
    box->setMenu(DeviceOptionsFactory::createChangeTrackMenu(trackList));
    for (const auto& entry : DeviceConfig::getPresetList())
        box->setOptionLabel(entry.getName(), entry);
    // A default-constructed model, which a panel holds before it has read a group, shows as this
    // prompt.
    box->setOptionLabel("Select device", DeviceConfig());
    return box;
}

// One number per segment in segment order, so index i here is segment i of the model; a model
// without segments gives an empty list.
std::vector<int> resolutions(const DeviceConfig& config)
{
    std::vector<int> list;
    for (const auto& s : config.segments)
        list.push_back(s.resolution);
    return list;
}

// Does nothing unless the field reports a change and there is a group. Clearing the flag first
// makes one edit count once, although this is called on each update. The preview may be null.
void applyNameEdit(TextArray* field, TrackGroup* group, TrackList& trackList, Preview* preview)
{
    if (!field || !field->wasChanged || !group)
        return;
    field->wasChanged = false;
    group->setName(field->getText());
    trackList.setDirty();
    if (preview)
        preview->refresh();
}

} // namespace ks::trackpanel
