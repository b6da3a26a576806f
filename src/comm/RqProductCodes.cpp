#include "comm/RqProductCodes.h"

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
    return hardwareText == stageLightHardwareText || code == stageLightModelCode;
}

} // namespace ks
