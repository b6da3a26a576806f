#pragma once
// The texts every firmware procedure shows on the update pages: the running title with its file,
// and the two end reports. Devices below the update manager build them, so they live here.
#include "utils/FormatedText.h"

#include <string>

namespace ks::utils {

// The title; under it, when `fileName` is not empty, "Update file:" and the name in quotes.
FormatedText makeUpdateFileText(const std::string& title, const std::string& fileName);
// `title` with "\n Status: SUCCESS.", `message` and the success picture.
FormatedText buildSuccessText(const std::string& title, const std::string& message);
// `error` with "\n Status: FAILED.", `detail` and the failure picture.
FormatedText buildFailedText(const std::string& error, const std::string& detail);

} // namespace ks::utils
