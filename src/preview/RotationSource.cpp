/*
 * Routes reads and writes of the rotation speed either to the picture itself or to the selected
 * prop kind. setElement keeps the last picture it accepts until reset clears it, and getRpm and
 * setRpm then work on that element.
 */
#include "preview/RotationSource.h"

#include "elements/CurvatureModifier.h"
#include "elements/ImgElement.h"
#include "model/TrackList.h"
#include "preview/DynamicVisualization.h"
#include "props/PreviewSettings.h"

namespace ks {

namespace {

std::shared_ptr<ImgElement> warpedPicture(const AbstractElementRef& e)
{
    auto img = std::dynamic_pointer_cast<ImgElement>(e);
    if (!img)
        return nullptr;
    for (const auto& m : img->modifierList.modifiers)
        if (std::dynamic_pointer_cast<CurvatureModifier>(m))
            return img;
    return nullptr;
}

DeviceConfig selectedConfig(const std::shared_ptr<TrackList>& trackList)
{
    return trackList ? trackList->getSelectedDeviceConfig() : DeviceConfig();
}

} // namespace

void RotationSource::reset()
{
    localSpeed = false;
    stabilized = false;
    element.reset();
    // Without a track list, a default configuration supplies the kind.
    visualization = trackList ? trackList->getSelectedDeviceConfig().getVisualization() : DeviceConfig().getVisualization();
}

void RotationSource::setElement(const AbstractElementRef& e)
{
    auto img = std::dynamic_pointer_cast<ImgElement>(e);
    if (!img)
        return;
    // A stabilized picture is accepted even when it has no warp.
    if (!warpedPicture(img) && !img->curvature.stabilize)
        return;
    localSpeed = true;
    stabilized = img->curvature.stabilize;
    element = e;
}

float RotationSource::getRpm() const
{
    return DynamicVisualization::getElementRpm(element, selectedConfig(trackList));
}

void RotationSource::setRpm(float rpm)
{
    // A picture that is only stabilized fails this test, as does an empty element, so the speed
    // then goes into the prop kind's setting.
    if (const auto img = warpedPicture(element)) {
        img->curvature.rpm = rpm;
        img->markChanged();
        return;
    }
    PreviewSettings::get()->setRpm(selectedConfig(trackList), rpm);
}

} // namespace ks
