#pragma once
// Typed event channels: listeners add a callback once, and calling the queue runs every callback
// at once on the caller's thread, first added first, each with its own copy of the arguments.
// The process-wide queues register in ActionCbRegistry so that cleanup can drop every listener
// before the windows and managers they refer to are released.
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace ks {

class CbQueueBase {
public:
    virtual void clear() = 0;

protected:
    // Never deleted through a base pointer.
    ~CbQueueBase() = default;
};

template <typename Signature>
class CbQueue;

template <typename... Args>
class CbQueue<void(Args...)> : public CbQueueBase {
public:
    using Callback = std::function<void(Args...)>;

    CbQueue() = default;
    CbQueue(const CbQueue&) = delete;
    CbQueue& operator=(const CbQueue&) = delete;

    // Empty callbacks are ignored; there is no way to remove a single one.
    void add(Callback callback)
    {
        if (!callback)
            return;
        std::lock_guard lock(mutex_);
        auto next = std::make_shared<List>(*callbacks_);
        next->push_back(std::move(callback));
        callbacks_ = std::move(next);
    }

    // The callbacks present when the call starts run; one added meanwhile first runs next time.
    void call(const Args&... args) const
    {
        std::shared_ptr<const List> snapshot;
        {
            std::lock_guard lock(mutex_);
            snapshot = callbacks_;
        }
        for (const auto& cb : *snapshot)
            cb(Args(args)...);
    }

    // A call running on another thread keeps its own snapshot alive until it returns.
    void clear() override
    {
        std::shared_ptr<const List> old;
        std::lock_guard lock(mutex_);
        old = std::exchange(callbacks_, std::make_shared<const List>());
    }

    size_t size() const
    {
        std::lock_guard lock(mutex_);
        return callbacks_->size();
    }

private:
    using List = std::vector<Callback>;
    // Copied on write so that a call never holds the lock while callbacks run.
    mutable std::mutex mutex_;
    std::shared_ptr<const List> callbacks_ = std::make_shared<const List>();
};

class ActionCbRegistry {
public:
    // The registered queues in registration order; the list owns none of them.
    static std::vector<CbQueueBase*>& queues();
    static void add(CbQueueBase* queue);
    // Erases every occurrence.
    static void remove(CbQueueBase* queue);
    // Empties every registered queue, in registration order. Main thread, at cleanup.
    static void clearAll();
};

// A process-wide queue: registered from construction to destruction.
template <typename Signature>
class GlobalCbQueue : public CbQueue<Signature> {
public:
    GlobalCbQueue() { ActionCbRegistry::add(this); }
    ~GlobalCbQueue() { ActionCbRegistry::remove(this); }
};

} // namespace ks
