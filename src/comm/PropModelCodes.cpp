/*
 * Turns a reported product code and LED count into a model id, and that id into a device segment.
 * The lookup tries the first-generation letters, then the family tables, then the single codes,
 * and falls back to the custom model. The tables are built on first use and only read afterwards.
 */
#include "comm/PropModelCodes.h"

#include "props/DeviceConfig.h"

#include <array>
#include <utility>
#include <vector>

namespace ks {
namespace {

constexpr int customModel = 3;

// The two lists run in parallel: a code added to one needs its model at the same position in the
// other.
struct Family {
    std::vector<std::string> codes;
    std::vector<int> models;
};

// Product codes of the radio-prop line, by family; a code's position selects the model.
const std::vector<Family>& families()
{
    static const std::vector<Family> table = {
        {{"R101", "R102", "R103", "R104", "R105", "R106", "R107"}, {4, 7, 8, 9, 5, 6, 31}},
        {{"R111", "R112", "R113", "R114"}, {1085, 1090, 1095, 1100}},
        {{"R121", "R122", "R123", "R124", "R125", "R126"}, {12, 13, 14, 15, 21, 22}},
        {{"R131", "R132", "R133", "R134", "R135", "R136", "R137", "R138", "R139", "R140", "R141", "R142", "R143",
          "R144"},
         {16, 17, 18, 19, 23, 28, 29, 30, 92, 33, 34, 35, 94, 93}},
    };
    return table;
}

const std::vector<std::pair<std::string, int>>& singles()
{
    // Club, buugeng, fan.
    static const std::vector<std::pair<std::string, int>> table = {{"R151", 32}, {"R152", 11}, {"R153", 26}};
    return table;
}

} // namespace

// With 60 LEDs, "R113" sits at index 2 of its family and gives 1095, while an unlisted "R999"
// gives 3. With 0 LEDs both give -1, but a first-generation code still gives 1.
int modelIdOfHardwareCode(const std::string& code, int bufferSize)
{
    if (code.empty())
        return -1;
    if (isRq1ProductCode(code))
        return 1;
    if (bufferSize <= 0 || code[0] != radioPropLineLetter)
        return -1;
    for (const auto& family : families())
        for (size_t i = 0; i < family.codes.size(); ++i)
            if (family.codes[i] == code)
                return family.models[i];
    for (const auto& [single, model] : singles())
        if (single == code)
            return model;
    return customModel;
}

DeviceSegment segmentOfHardwareCode(const std::string& code, int bufferSize)
{
    const int model = modelIdOfHardwareCode(code, bufferSize);
    DeviceSegment segment = DeviceConfig::getMergedSegment(model);
    if (model == customModel)
        segment.resolution = bufferSize;
    return segment;
}

} // namespace ks
