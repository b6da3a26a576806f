#include "core/CbQueue.h"

#include <algorithm>

namespace ks {

std::vector<CbQueueBase*>& ActionCbRegistry::queues()
{
    // Created by the first registration, so it outlives every process-wide queue.
    static std::vector<CbQueueBase*> sQueues;
    return sQueues;
}

void ActionCbRegistry::add(CbQueueBase* queue)
{
    queues().push_back(queue);
}

void ActionCbRegistry::remove(CbQueueBase* queue)
{
    auto& list = queues();
    list.erase(std::remove(list.begin(), list.end(), queue), list.end());
}

void ActionCbRegistry::clearAll()
{
    for (CbQueueBase* queue : queues())
        queue->clear();
}

} // namespace ks
