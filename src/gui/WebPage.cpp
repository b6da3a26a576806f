/*
 * Wraps the browser launch so that a failed start leaves a message in the status line.
 */
#include "gui/WebPage.h"

#include "core/StatusMessages.h"

#include "fw/Dialogs.h"

namespace ks {

bool openWebPage(const std::string& url)
{
    if (fw::dialogs::openInBrowser(url))
        return true;
    pushStatusMessage("Could not open a web browser for " + url, false);
    return false;
}

} // namespace ks
