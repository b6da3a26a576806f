#pragma once
// A clock the test moves by hand; install with app.setClock(clock.fn()). The application clock
// is read by the device list's and the devices' threads too, so the time is atomic.
#include <atomic>
#include <functional>

namespace ks::test {

class FakeClock {
public:
    explicit FakeClock(double start = 0.0) : now_(start) {}
    double now() const { return now_; }
    void set(double seconds) { now_ = seconds; }
    void advance(double seconds) { now_.fetch_add(seconds); }
    std::function<double()> fn() { return [this] { return now_.load(); }; }

private:
    std::atomic<double> now_;
};

} // namespace ks::test
