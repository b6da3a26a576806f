#include "timeline/TimeControl.h"

#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/AppClock.h"
#include "core/Callbacks.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "media/MediaPlayback.h"
#include "media/Waveform.h"
#include "timeline/OscTimer.h"

#include "fw/Log.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ks {
namespace {

bool isStopAction(int id)
{
    return id == action::Pause || id == action::Stop || id == action::StopToShowStart;
}

// Taken once, a stop asked for twice would stop again in the next frame.
bool takeAll(int id)
{
    bool taken = false;
    while (takeAction(id))
        taken = true;
    return taken;
}

} // namespace

size_t TimeControl::pendingStops()
{
    const auto& pending = pendingActions();
    return static_cast<size_t>(std::count_if(pending.begin(), pending.end(), isStopAction));
}

TimeControl::TimeControl() : self(std::make_shared<TimeControl*>(this))
{
    std::weak_ptr<TimeControl*> weak = self;
    onSetTime.add([weak](int time) {
        if (auto control = weak.lock())
            (*control)->onTimeJump(time);
    });
    onOscRunShow.add([weak](int time, int delay, int duration) {
        if (auto control = weak.lock()) {
            // The old timer goes first, so that its destructor's line comes before the new one's
            // messages.
            (*control)->oscTimer.reset();
            (*control)->stopsBeforeTimer = pendingStops();
            (*control)->oscTimer = std::make_shared<OscTimer>(time, delay, duration);
        }
    });
}

TimeControl::~TimeControl() = default;

void TimeControl::setup(std::shared_ptr<DeviceList> devices, std::shared_ptr<MediaPlayback> media,
                        std::function<void()> endCallback)
{
    KS_LOG_I("time controll setup ");
    deviceList = std::move(devices);
    mediaPlayback = std::move(media);
    showEndCallback = std::move(endCallback);
}

void TimeControl::onMouseWheel()
{
    lastWheelClock = appElapsedSeconds();
}

void TimeControl::update()
{
    // A pause or stop asked for after the timed start was made cancels it before it fires.
    if (oscTimer && pendingStops() > stopsBeforeTimer)
        oscTimer.reset();
    if (oscTimer) {
        oscTimer->update();
        if (oscTimer && oscTimer->isFinished())
            oscTimer.reset();
    }

    updatePlayWait();

    if (isPlaying) {
        double played = std::floor((appElapsedSeconds() - playStartClock) * 1000.0 + 0.5);
        currentTime = static_cast<int>(played) + playStartTime;
        if (currentTime >= showEndTime) {
            currentTime = showEndTime != 0 ? showStartTime : playStartTime;
            isPlaying = false;
            if (mediaPlayback)
                mediaPlayback->stop();
            if (showEndCallback)
                showEndCallback();
            if (isRepeat) {
                startPlayback();
            } else if (showEndTime != 0 && isDeviceSync) {
                isDeviceSync = false;
                stopDevices();
            }
        }
        bool outOfView = currentTime < visibleStartTime - 500 || currentTime > visibleEndTime;
        if (outOfView && appElapsedSeconds() - lastWheelClock >= followPause)
            postOnce(action::ScrollToCurrentTime);
    }

    // Device play that began before the play range starts the devices in the frame the cursor
    // gets there.
    if (isDeviceSync && !devicesPlaying && currentTime >= showStartTime)
        startDevices();

    // A play with the devices asked for before a pause or stop has not started yet: the stop
    // cancels it, whatever order the transport actions are taken in below.
    auto& pending = pendingActions();
    const auto lastStop = std::find_if(pending.rbegin(), pending.rend(), isStopAction);
    if (lastStop != pending.rend())
        pending.erase(std::remove(pending.begin(), std::prev(lastStop.base()), int(action::PlayWithDevices)),
                      std::prev(lastStop.base()));

    if (takeAction(action::Play)) {
        lastWheelClock = appElapsedSeconds();
        startPlaybackWhenMusicReady();
        endDeviceSync();
    }
    if (takeAction(action::PlayFromStart)) {
        currentTime = showStartTime;
        startPlaybackWhenMusicReady();
        endDeviceSync();
    }
    if (takeAll(action::Pause)) {
        endPlayWait();
        isPlaying = false;
        if (mediaPlayback)
            mediaPlayback->pause();
        endDeviceSync();
    }
    if (takeAll(action::Stop)) {
        endPlayWait();
        isPlaying = false;
        currentTime = playStartTime;
        if (mediaPlayback)
            mediaPlayback->pause();
        postAction(action::ScrollToCurrentTime);
        endDeviceSync();
    }
    if (takeAll(action::StopToShowStart)) {
        endPlayWait();
        isPlaying = false;
        currentTime = showStartTime;
        if (mediaPlayback)
            mediaPlayback->stop();
        postAction(action::CentreShowStart);
        endDeviceSync();
    }
    // Every stop pending has been taken: a timed start left now came after them.
    stopsBeforeTimer = 0;
    if (takeAction(action::PlayWithDevices)) {
        endPlayWait();
        isDeviceSync = true;
        warnOfEmptyBanks();
        resyncDevices();
        startPlayback();
    }
}

void TimeControl::onTimeJump(int time)
{
    currentTime = time;
    playStartTime = time;
    playStartClock = appElapsedSeconds();
    if (mediaPlayback)
        mediaPlayback->seek(time);
    if (isDeviceSync)
        resyncDevices();
}

void TimeControl::startPlayback()
{
    isPlaying = true;
    playStartTime = currentTime;
    playStartClock = appElapsedSeconds();
    if (mediaPlayback)
        mediaPlayback->play();
}

void TimeControl::startPlaybackWhenMusicReady()
{
    endPlayWait();
    if (!mediaPlayback || !mediaPlayback->getAudioPlayer().awaitsPlayer()) {
        startPlayback();
        return;
    }
    // The clock would run without the music, or stop at once while the music's length is not
    // known yet: the play starts with the music.
    const std::optional<int> percent = mediaPlayback->getAudioPlayer().getBufferingPercent();
    playWaitText = percent ? "Play waits for the music: " + std::to_string(*percent) + "% buffered"
                           : std::string("Play waits for the music to buffer");
    playWaitMusic = mediaPlayback->getAudioPlayer().getFilePath();
    KS_LOG_I(playWaitText);
    pushStatusMessage(playWaitText, false);
}

void TimeControl::updatePlayWait()
{
    if (playWaitText.empty() || !mediaPlayback)
        return;
    Waveform& music = mediaPlayback->getAudioPlayer();
    // Music removed, or the show reset or replaced: the play was for that music and that show.
    if (music.getFilePath() != playWaitMusic) {
        KS_LOG_I("The music the play waited for is gone: no play");
        endPlayWait();
        return;
    }
    if (music.awaitsPlayer())
        return;
    endPlayWait();
    KS_LOG_I("The music is ready: play starts");
    startPlayback();
}

void TimeControl::endPlayWait()
{
    if (playWaitText.empty())
        return;
    withdrawStatusMessage(playWaitText);
    playWaitText.clear();
    playWaitMusic.clear();
}

std::string TimeControl::emptyBankText() const
{
    if (!deviceList)
        return {};
    std::string names;
    for (const auto& handle : deviceList->getDeviceHandles())
        if (handle->isInRange() && handle->isBankKnown(currentBank) && handle->getBankName(currentBank).empty())
            names += (names.empty() ? "" : ", ") + handle->getName();
    if (names.empty())
        return {};
    return "Bank " + std::to_string(currentBank + 1) + " is empty on " + names + ": nothing plays there";
}

void TimeControl::warnOfEmptyBanks()
{
    if (const std::string text = emptyBankText(); !text.empty())
        pushStatusWarning(text);
}

void TimeControl::startDevices()
{
    if (deviceList)
        for (const auto& device : deviceList->getDevices())
            device->playShow();
    devicesPlaying = true;
}

void TimeControl::stopDevices()
{
    if (deviceList)
        for (const auto& device : deviceList->getDevices())
            device->stopShow();
    devicesPlaying = false;
}

void TimeControl::endDeviceSync()
{
    if (isDeviceSync) {
        isDeviceSync = false;
        stopDevices();
    }
}

void TimeControl::resyncDevices()
{
    if (currentTime >= showStartTime)
        startDevices();
    else if (devicesPlaying)
        stopDevices();
}

void TimeControl::postOnce(int id)
{
    // Asked again every frame while the cursor is out of view: one pending request is enough, and
    // a frame loop without their taker must not pile them up.
    auto& pending = pendingActions();
    if (std::find(pending.begin(), pending.end(), id) == pending.end())
        postAction(id);
}

} // namespace ks
