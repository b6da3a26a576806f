/*
 * Sends the log to a file in a fresh temporary folder and reads that whole file again at each
 * query, so an answer covers what has reached the file by then.
 */
#include "support/LogCapture.h"

#include "support/CountOf.h"

#include "fw/Log.h"

#include <fstream>
#include <sstream>
#include <stdlib.h>

namespace ks::test {

LogCapture::LogCapture()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ks-log-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    fw::log::addDatedFileLogger(folder_, "capture.log", false);
}

LogCapture::~LogCapture()
{
    // The loggers go before the folder that holds their file.
    fw::log::removeFileLoggers();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

std::string LogCapture::text() const
{
    std::ifstream in(folder_ / "capture.log");
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int LogCapture::count(const std::string& needle) const
{
    return countOf(text(), needle);
}

} // namespace ks::test
