/*
 * Runs the timer as phases on the app clock: an optional delay, the start, an optional duration. A
 * positive delay selects the first phase, startPending the start and a positive duration the last,
 * and writing -1 to delay or duration closes that phase. The countdown fields are shared, so
 * startStep() restarts the tick count and both clocks before durationStep() uses them.
 */
#include "timeline/OscTimer.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/AppClock.h"
#include "core/Callbacks.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"

#include "fw/Log.h"

#include <cmath>
#include <cstdio>

namespace ks {

OscTimer::OscTimer(int time, int delay, int duration) : showTime(time), delay(delay), duration(duration)
{
    phaseStartClock = lastTickClock = appElapsedSeconds();
    if (delay > 0) {
        double x = delay / 1000.0;
        phaseSeconds = static_cast<int>(std::floor(x));
        // The first tick takes the fraction so that the count reaches zero as the delay ends: 2500
        // ms shows 00:02 for 1.5 s, then 00:01 for 1 s.
        tickInterval = 1.0 + (x - std::floor(x));
        pushStatusMessage("Delay: " + countdown(), true);
    } else {
        startPending = true;
    }
    update();
}

OscTimer::~OscTimer()
{
    KS_LOG_I("OSC timer destructor");
}

std::string OscTimer::countdownText(int seconds)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%02d:%02d", seconds / 60, seconds % 60);
    return text;
}

std::string OscTimer::countdown() const
{
    return countdownText(phaseSeconds - tickCount);
}

void OscTimer::update()
{
    double now = appElapsedSeconds();
    if (delay > 0) {
        if (now - lastTickClock > tickInterval) {
            tickInterval = 1.0;
            tickCount += 1;
            lastTickClock = now;
            pushStatusMessage("Delay: " + countdown(), true);
        }
        if (now - phaseStartClock > delay / 1000.0) {
            delay = -1;
            startPending = true;
            startStep(now);
        }
        return;
    }
    if (startPending)
        startStep(now);
    else if (duration > 0)
        durationStep(now);
}

void OscTimer::startStep(double now)
{
    tickCount = 0;
    lastTickClock = now;
    double x = duration / 1000.0;
    phaseSeconds = static_cast<int>(std::floor(x));
    tickInterval += x - std::floor(x);
    pushStatusMessage("Show played", true);
    phaseStartClock = now;
    startPending = false;
    if (isPlaying) {
        onSetTime.call(showTime);
    } else {
        // The start time has to be in place before the play action is posted; a show already
        // playing is moved through onSetTime instead.
        currentTime = showTime;
        postAction(action::PlayWithDevices);
    }
    if (duration > 0)
        durationStep(now);
    else
        finished = true;
}

void OscTimer::durationStep(double now)
{
    if (now - lastTickClock > tickInterval) {
        tickInterval = 1.0;
        tickCount += 1;
        lastTickClock = now;
        pushStatusMessage("Duration: " + countdown(), true);
    }
    if (now - phaseStartClock > duration / 1000.0) {
        pushStatusMessage("Show stopped", true);
        postAction(action::StopToShowStart);
        // Keeps a later update() from entering durationStep() and stopping the show again.
        duration = -1;
        finished = true;
    }
}

} // namespace ks
