#include "elements/ElementData.h"

#include <cmath>

namespace ks {

int32_t exportColumnCount(int32_t startTime, int32_t endTime, double columnMicroS)
{
    // In double: the span of two 32-bit times may not fit 32 bits, nor the count for a column
    // time that is tiny, and NaN (inf / inf) must not reach the conversion.
    const double span = (static_cast<double>(endTime) - static_cast<double>(startTime)) * 1000.0;
    const double columns = columnMicroS > 0.0 ? std::floor(span / columnMicroS) : 0.0;
    if (!(columns >= 2.0))
        return 1;
    return columns >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(columns);
}

} // namespace ks
