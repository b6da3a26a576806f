#pragma once
// What the two track group panels share: the control formats, the model drop-down with its
// labels, and the LED counts of a model's segments. Main thread only.
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/Combobox.h"
#include "ui/Fader.h"
#include "ui/TextArray.h"

#include "props/DeviceConfig.h"

#include <memory>
#include <string>
#include <vector>

namespace ks {

class Preview;
class TrackGroup;
class TrackList;

namespace trackpanel {

TextArray::Format nameFormat();
TextArray::Format numberFormat(const std::string& label, const std::string& tooltip, const std::string& unit);
Button::Format buttonFormat(const std::string& text, const std::string& tooltip, float width);
CheckBox::Format fpsCheckFormat();
Fader<int>::Format fpsFaderFormat();
ToolbarMenu::Format dropdownFormat(float indent);
// The drop-down over the model-change menu, labelled with every table model's name.
std::shared_ptr<Combobox<DeviceConfig>> modelDropdown(Rectf& parent, Rectf& clip, DeviceConfig& bound,
                                                      TrackList* trackList);
std::vector<int> resolutions(const DeviceConfig& config);
// A finished edit of the name field renames the group and refreshes the preview.
void applyNameEdit(TextArray* field, TrackGroup* group, TrackList& trackList, Preview* preview);

} // namespace trackpanel
} // namespace ks
