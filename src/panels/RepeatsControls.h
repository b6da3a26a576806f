#pragma once
// The repeats row of the flash and rainbow panels: the lock that keeps the number of repeats
// when the element is resized, and the "Repeats:" field. Also the frequency text of a period.
#include "ui/ImgButton.h"
#include "ui/TextArrayNumeric.h"

#include <memory>
#include <string>

namespace ks::repeats {

std::shared_ptr<ImgToggle> makeLockToggle(Rectf& parent, Rectf& clip, bool& lock);
std::shared_ptr<TextArrayNumeric<double>> makeRepeatsField(Rectf& parent, Rectf& clip, double& repeats);
// "20 Hz" for 50 ms: one decimal, no trailing zeros.
std::string frequencyText(double periodMs);

} // namespace ks::repeats
