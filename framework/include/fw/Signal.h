#pragma once
// A small signal: listeners with a higher priority run first; equal priorities run in the
// order they were connected. Main thread only.
#include <algorithm>
#include <functional>
#include <vector>

namespace ks::fw {

template <typename... Args>
class Signal {
public:
    using Slot = std::function<void(Args...)>;

    // Returns an id for disconnect().
    int connect(int priority, Slot slot)
    {
        int id = ++lastId_;
        auto at = std::find_if(slots_.begin(), slots_.end(), [&](const Entry& e) { return e.priority < priority; });
        slots_.insert(at, Entry{id, priority, std::move(slot)});
        return id;
    }
    int connect(Slot slot) { return connect(0, std::move(slot)); }

    void disconnect(int id)
    {
        std::erase_if(slots_, [id](const Entry& e) { return e.id == id; });
    }
    void disconnectAll() { slots_.clear(); }
    size_t size() const { return slots_.size(); }

    void emit(Args... args)
    {
        // A copy lets a listener connect or disconnect while the signal runs.
        auto slots = slots_;
        for (auto& e : slots)
            e.slot(args...);
    }

private:
    struct Entry {
        int id;
        int priority;
        Slot slot;
    };
    std::vector<Entry> slots_;
    int lastId_ = 0;
};

} // namespace ks::fw
