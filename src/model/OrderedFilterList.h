#pragma once
// A chain of functions through which a query's value passes: each function gets what the one
// before it returned. Editors in the middle of an edit hook in here, so that what the show
// answers already reflects the elements they hold.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace ks {

template <typename T>
class OrderedFilterList {
public:
    using Function = std::function<T(T)>;

    // Lower keys run first; equal keys keep their registration order. An empty function makes
    // every later run throw std::bad_function_call.
    void add(Function function, int32_t order = 0)
    {
        entries.emplace_back(std::move(function), order);
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.second < b.second; });
    }

    T run(T value) const
    {
        for (const auto& entry : entries)
            value = entry.first(std::move(value));
        return value;
    }

    size_t size() const { return entries.size(); }

private:
    using Entry = std::pair<Function, int32_t>;
    std::vector<Entry> entries;
};

} // namespace ks
