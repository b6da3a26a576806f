#pragma once
// The firmware update manager's shared texts; device procedures below this floor use the same
// builders from utils.
#include "utils/UpdateTexts.h"

namespace ks {

class UpdateFwManager {
public:
    static FormatedText buildSuccessText(const std::string& title, const std::string& message)
    {
        return utils::buildSuccessText(title, message);
    }
    static FormatedText makeUpdateFileText(const std::string& title, const std::string& fileName)
    {
        return utils::makeUpdateFileText(title, fileName);
    }
};

} // namespace ks
