/*
 * Sorts product codes into lines and families, by first letter, by prefix or by whole code, and
 * picks the firmware kind from those tests. The tests keep no state and accept an empty code.
 */
#include "comm/RqProductCodes.h"

#include "comm/FirmwareKinds.h"

#include <algorithm>

namespace ks {

bool isRq1ProductCode(const std::string& code)
{
    return !code.empty() && rq1LineLetters.find(code[0]) != std::string_view::npos;
}

bool isRq2ProductCode(const std::string& code)
{
    return !code.empty() && code[0] == radioPropLineLetter;
}

bool isOpenConfigProductCode(const std::string& code)
{
    // Compares the beginning only: "R110A" matches "R110", while the shorter "R11" does not.
    for (const auto model : openConfigModelCodes)
        if (code.compare(0, model.size(), model) == 0)
            return true;
    return false;
}

bool isZpoiLineCode(const std::string& code)
{
    return !code.empty() && code[0] == zpoiLineLetter;
}

bool isZpoiRqProductCode(const std::string& code)
{
    return std::find(zpoi4ModelCodes.begin(), zpoi4ModelCodes.end(), code) != zpoi4ModelCodes.end();
}

bool isZpoi5RqProductCode(const std::string& code)
{
    return std::find(zpoi5ModelCodes.begin(), zpoi5ModelCodes.end(), code) != zpoi5ModelCodes.end();
}

bool isStageLight(const std::string& code, const std::string& hardwareText)
{
    // Either sign is enough, so the hardware text decides even when the code is empty.
    return hardwareText == stageLightHardwareText || code == stageLightModelCode;
}

// The broad first-letter test for rq1 has to stay last: "K206", "W502" and "K407" begin with its
// letters too and would otherwise never reach their own kinds.
int getSlaveFwSelection(const std::string& code, const std::string& hardwareText)
{
    // First match decides: a Cube with the nRF52 hardware text is a Cube.
    if (isRq2ProductCode(code))
        return fwkind::rq2;
    if (isZpoi5RqProductCode(code))
        return fwkind::rqZpoi5;
    if (isZpoiRqProductCode(code))
        return fwkind::rqZpoi;
    if (code == cubeModelCode)
        return fwkind::rq1Cube;
    if (hardwareText == nrf52HardwareText || code == nrf52ModelCode)
        return fwkind::rq1nRF52;
    if (isStageLight(code, hardwareText))
        return fwkind::rq1Light;
    if (isRq1ProductCode(code))
        return fwkind::rq1;
    return fwkind::none;
}

} // namespace ks
