#pragma once
// A clock the test moves by hand; install with app.setClock(clock.fn()). Workers (the device
// list's polling thread) read it while the test moves it, hence the atomic.
#include <atomic>
#include <functional>

namespace ks::test {

class FakeClock {
public:
    explicit FakeClock(double start = 0.0) : now_(start) {}
    double now() const { return now_.load(); }
    void set(double seconds) { now_.store(seconds); }
    void advance(double seconds) { now_.fetch_add(seconds); }
    std::function<double()> fn() { return [this] { return now_.load(); }; }

private:
    std::atomic<double> now_;
};

} // namespace ks::test
