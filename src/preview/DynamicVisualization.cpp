#include "preview/DynamicVisualization.h"

#include "preview/StaticVisualization.h"

#include <memory>

namespace ks {

void registerVisualizations()
{
    auto& makers = VisualizationMakers::get();
    // Track view items follow the preview's play switch.
    makers.makeStatic = [] { return std::make_shared<StaticVisualization>(true); };
    makers.makeDynamic = [] { return std::make_shared<DynamicVisualization>(); };
}

} // namespace ks
