#pragma once
// Callbacks that other threads keep and call into an object that may be destroyed before them
// (a device's procedure reporting to a manager). A wrapped callback runs under the gate's lock
// while the gate is open; close() waits for a call under way and turns every later call into
// nothing (a callback with a result returns its default). An owner declares its gate last, so
// that it closes before any other member goes.
//
// Threads: wrapped callbacks on any thread, also from inside one another; close on any thread
// except from inside a wrapped callback of its own gate (the owner would go under the call).
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace ks::utils {

class CallGate {
public:
    CallGate() = default;
    ~CallGate() { close(); }
    CallGate(const CallGate&) = delete;
    CallGate& operator=(const CallGate&) = delete;

    template <typename Function>
    auto wrap(Function function) const
    {
        return [state = state, function = std::move(function)](auto&&... args) {
            using Result = std::invoke_result_t<const Function&, decltype(args)...>;
            std::lock_guard lock(state->mutex);
            if (!state->open) {
                if constexpr (std::is_void_v<Result>)
                    return;
                else
                    return Result{};
            }
            return function(std::forward<decltype(args)>(args)...);
        };
    }

    void close()
    {
        std::lock_guard lock(state->mutex);
        state->open = false;
    }

private:
    struct State {
        std::recursive_mutex mutex;
        bool open = true;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

} // namespace ks::utils
