/*
 * Turns a track group's script into a command list and stores it in the segment's cache, all
 * within one call. A failure is written to the cache as well, so that those polling it get an end
 * and a reason.
 */
#include "upload/QsfGenerator.h"

#include "export/RqExport.h"
#include "formats/DataCacheList.h"
#include "formats/QsfCommand.h"
#include "fw/Log.h"
#include "model/TrackGroup.h"
#include "utils/Thread.h"

#include <exception>

namespace ks {

QsfGenerator::QsfGenerator(std::shared_ptr<TrackGroup> group) : trackGroup(std::move(group)) {}

void QsfGenerator::generate(DeviceSegment segment)
{
    DataCacheList& caches = trackGroup->getDataCacheList();
    DataCacheList::DataCacheRef cache = caches.getCache(segment);
    // An existing cache is filled again instead of being replaced.
    if (!cache)
        cache = caches.createCache(segment, 0);
    KS_LOG_I(utils::getThreadPrefix() << "Generating Qsf...");
    try {
        const std::string script = RqExport::buildScript(trackGroup);
        QsfCommandList list;
        // No script, or nothing past the two header records: no show to send.
        if (script.find_first_not_of(" \t\r\n") != std::string::npos)
            list = QsfCommandList(script);
        // A blank script leaves the list with 0 commands and no error, so it ends here too; a
        // compile error keeps its own text. The reason must be set before the list goes into the
        // cache.
        if (list.error.empty() && list.commands.size() <= 2)
            list.error = "The QSF show is empty.";
        cache->setQsfData(list);
        if (!list.error.empty())
            KS_LOG_W("Qsf not made: " << list.error);
    } catch (const std::exception& e) {
        KS_LOG_E("Qsf generation failed: " << e.what());
        cache->setFailed(std::string("QSF generation failed: ") + e.what());
    } catch (...) {
        KS_LOG_E("Qsf generation failed");
        cache->setFailed("QSF generation failed.");
    }
    // Set last, on success and failure alike. The release store pairs with the acquire in
    // isDone(): whoever sees true also sees the filled cache.
    done.store(true, std::memory_order_release);
}

} // namespace ks
