#include "preview/StaticVisualization.h"

namespace ks {

float StaticVisualization::getScale(const DeviceConfig& config)
{
    if (mode == 3)
        return 1.0f;
    const int kind = mode == 2 ? 0 : config.getVisualization();
    switch (kind) {
    case 2: // hoop
    case 5: // cyr wheel
    case 6: // aerial hoop
        return 1.0f;
    case 3: // buugeng
        return 0.551254f;
    case 4: // club
        return 0.3125f;
    case 10: // fan
        return 1.915f;
    default: // poi, wand, staff, dragon and the column of mode 2
        return 0.1f;
    }
}

} // namespace ks
