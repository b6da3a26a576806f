#pragma once
// A show start asked for from outside (OSC): after an optional delay it starts the show at a
// given time, after an optional duration it stops it again, and meanwhile counts down in the
// status line. Owned by the playback clock, which updates it every frame and drops it once it is
// finished or the user pauses or stops. Main thread only.

#include <string>

namespace ks {

class OscTimer {
public:
    // Delay or duration 0 or less: none. A start without delay happens here.
    OscTimer(int time, int delay, int duration);
    ~OscTimer();
    OscTimer(const OscTimer&) = delete;
    OscTimer& operator=(const OscTimer&) = delete;

    void update();
    bool isFinished() const { return finished; }

    // Remaining whole seconds as minutes and seconds, each at least two digits: 6000 s "100:00".
    static std::string countdownText(int seconds);

private:
    void startStep(double now);
    void durationStep(double now);
    std::string countdown() const;

    double phaseStartClock = 0.0;
    int showTime = 0;
    // -1 once passed.
    int delay = 0;
    int duration = 0;
    bool finished = false;
    bool startPending = false;
    double lastTickClock = 0.0;
    int tickCount = 0;
    double tickInterval = 1.0;
    int phaseSeconds = 0;
};

} // namespace ks
