/*
 * Keeps posted ids in one function-local list, created on first use. Duplicates are kept: an id
 * posted twice can be taken twice.
 */
#include "core/Actions.h"

#include <algorithm>

namespace ks {

std::vector<int>& pendingActions()
{
    static std::vector<int> pending;
    return pending;
}

void postAction(int id)
{
    pendingActions().push_back(id);
}

bool takeAction(int id)
{
    auto& list = pendingActions();
    auto it = std::find(list.begin(), list.end(), id);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

void discardAction(int id)
{
    takeAction(id);
}

} // namespace ks
