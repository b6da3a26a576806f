#include "preview/RotationSource.h"

#include "elements/CurvatureModifier.h"
#include "elements/ImgElement.h"
#include "model/TrackList.h"

namespace ks {

void RotationSource::reset()
{
    localSpeed = false;
    stabilized = false;
    element.reset();
    visualization = trackList ? trackList->getSelectedDeviceConfig().getVisualization() : DeviceConfig().getVisualization();
}

void RotationSource::setElement(const AbstractElementRef& e)
{
    auto img = std::dynamic_pointer_cast<ImgElement>(e);
    if (!img)
        return;
    bool warped = false;
    for (const auto& m : img->modifierList.modifiers)
        warped = warped || std::dynamic_pointer_cast<CurvatureModifier>(m) != nullptr;
    if (!warped && !img->curvature.stabilize)
        return;
    localSpeed = true;
    stabilized = img->curvature.stabilize;
    element = e;
}

} // namespace ks
