/*
 * Holds the one registry that all callers share, created on first use.
 */
#include "model/AbstractVisualization.h"

namespace ks {

VisualizationMakers& VisualizationMakers::get()
{
    static VisualizationMakers makers;
    return makers;
}

} // namespace ks
