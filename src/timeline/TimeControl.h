#pragma once
// The playback clock: turns application time into show time while the show plays, keeps the
// play position inside the play range, carries out the transport actions (47 play, 48 play from
// the start, 45 pause, 46 stop and return, 82 stop to the start, 61 play with the devices), starts
// and stops the connected devices with the timeline and runs the timed show start. The
// application owns one and updates it every frame; its listeners run where their emitters run,
// on the main thread. The devices are reached through snapshots of the device list.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace ks {

class DeviceList;
class MediaPlayback;
class OscTimer;

class TimeControl {
public:
    // Listens to time jumps (onSetTime) and timed starts (onOscRunShow) for as long as it lives.
    TimeControl();
    ~TimeControl();
    TimeControl(const TimeControl&) = delete;
    TimeControl& operator=(const TimeControl&) = delete;

    // `showEndCallback` runs each time playback reaches the end of the play range. The media, when
    // given, plays, pauses, stops and seeks with the clock.
    void setup(std::shared_ptr<DeviceList> deviceList, std::shared_ptr<MediaPlayback> mediaPlayback = {},
               std::function<void()> showEndCallback = {});
    void update();
    // After every mouse-wheel event: the view stays where the user scrolled it for a second.
    void onMouseWheel();

    int getPlayStartTime() const { return playStartTime; }
    bool areDevicesPlaying() const { return devicesPlaying; }
    bool hasTimedStart() const { return oscTimer != nullptr; }
    // A play asked for while the music buffers waits for it; the status line says so.
    bool isPlayWaitingForMusic() const { return !playWaitText.empty(); }

    // How long a wheel scroll keeps the view from following the cursor.
    static constexpr double followPause = 1.0;

    // "Bank <n> is empty on <names>: nothing plays there" for the devices in reach whose own list
    // tells that the current bank is empty; empty when none is.
    std::string emptyBankText() const;

private:
    void onTimeJump(int time);
    void startPlayback();
    // Starts playback now, or, while the music buffers, once it is ready.
    void startPlaybackWhenMusicReady();
    // A waiting play starts once the music no longer buffers; a pause or stop, or the music
    // going (removed, or the show reset), ends the wait without a play.
    void updatePlayWait();
    void endPlayWait();
    void startDevices();
    // Says so on the status line as the show starts on the devices.
    void warnOfEmptyBanks();
    void stopDevices();
    void endDeviceSync();
    void resyncDevices();
    void postOnce(int id);
    // Pause and stop actions (45, 46, 82) pending.
    static size_t pendingStops();

    double playStartClock = 0.0;
    int playStartTime = 0;
    bool devicesPlaying = false;
    double lastWheelClock = 0.0;
    std::shared_ptr<DeviceList> deviceList;
    std::shared_ptr<MediaPlayback> mediaPlayback;
    std::function<void()> showEndCallback;
    std::shared_ptr<OscTimer> oscTimer;
    // pendingStops() as `oscTimer` was made: the stops already asked for do not cancel it.
    size_t stopsBeforeTimer = 0;
    // The status text saying why a play waits; empty while none waits.
    std::string playWaitText;
    // The music that waiting play is for.
    std::filesystem::path playWaitMusic;
    // The queues keep their listeners after this clock is gone; they check this first.
    std::shared_ptr<TimeControl*> self;
};

} // namespace ks
