/*
 * Assembles the formatted texts of an update: one builder for the running title, and two for the
 * end reports, which differ only in status wording and picture and share endReport for their
 * layout.
 */
#include "utils/UpdateTexts.h"

namespace ks::utils {

namespace {

// An alignment, unrelated to the picture number of the same value.
constexpr int centred = 2;
constexpr int successPicture = 2;
constexpr int failedPicture = 3;

FormatedText endReport(const std::string& head, const std::string& detail, int picture)
{
    FormatedText text;
    text.addText(head, centred);
    text.addGap(85.0f);
    text.addText(detail, centred);
    text.addPicture(picture, {0.0f, 167.0f}, {51.0f, 50.0f}, centred);
    return text;
}

} // namespace

FormatedText makeUpdateFileText(const std::string& title, const std::string& fileName)
{
    FormatedText text;
    text.addText(title, centred);
    // Without a file name the gap is left out too, so the title stands alone.
    if (!fileName.empty()) {
        text.addGap(210.0f);
        text.addText("Update file:\n\"" + fileName + "\"", centred);
    }
    return text;
}

FormatedText buildSuccessText(const std::string& title, const std::string& message)
{
    return endReport(title + "\n Status: SUCCESS.", message, successPicture);
}

FormatedText buildFailedText(const std::string& error, const std::string& detail)
{
    return endReport(error + "\n Status: FAILED.", detail, failedPicture);
}

} // namespace ks::utils
