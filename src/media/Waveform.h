#pragma once
// The audio player of one media track: a buffer player feeding a gain node in the master audio
// context, the stored buffers that decode the file for every output rate, the peak detector that
// builds the drawn waveform, and what the track header and option panel read and write (offset
// and its lock, volume, mute, display scale, status text). The media hub owns one for the music;
// the video player is one for the video's sound. Main thread only: the decoding and the peaks
// run on the workers of the stored buffers and the detector, which update() polls.
#include "media/PeakDetector.h"
#include "media/StoredBufferList.h"

#include "fw/Audio.h"
#include "fw/Color.h"
#include "fw/Geometry.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace ks {

class Waveform {
public:
    // Takes the master context and makes the gain node; without them the player stays silent.
    Waveform();
    virtual ~Waveform();
    Waveform(const Waveform&) = delete;
    Waveform& operator=(const Waveform&) = delete;

    void loadMusic(const std::filesystem::path& path, bool rememberFolder);
    void clearMusic();
    void update();
    void play();
    void pause();
    void stop();
    // Timeline time in seconds, and in milliseconds.
    void seek(double seconds);
    void seekToMs(int ms);
    // Whole seconds of the music (truncated) in ms; 0 without a player.
    int getDuration() const;
    void setVolume(float percent);
    void requestPlayer();
    void setPreloadSampleRates(const std::set<std::uint64_t>& rates);
    void onOutputSelected(const fw::audio::DeviceRef& device);
    void draw(const fw::vec2& position, const fw::Color& color);

    bool isBusy() const;
    std::string getStatusText() const { return statusText + dots; }
    bool checkChanged();
    bool hasWaveform() const { return peakDetector.getState() != PeakDetector::Idle; }
    bool isBuffering() const { return !playerNode && storedBuffers.isLoading(); }
    // Loaded music still without its player node: its buffer for the output decodes, or is
    // decoded and the next update makes the node. What a play waits for.
    bool awaitsPlayer() const;
    // While buffering: how much of the buffer the player waits for is decoded, in percent;
    // nullopt while that is not known (its decoding has not begun, or the length is unknown).
    std::optional<int> getBufferingPercent() const;
    bool isSilent() const { return gainNode && gainNode->getValue() == 0.0f; }
    void expand();
    // Offset 0 and locked; a node playing now moves to the clock at once.
    void resetOffset();
    bool isMusicLoaded();
    std::filesystem::path getFilePath();
    std::string getFileName();

    const fw::audio::BufferPlayerNodeRef& getPlayerNode() const { return playerNode; }
    const fw::audio::GainNodeRef& getGainNode() const { return gainNode; }
    StoredBufferList& getStoredBuffers() { return storedBuffers; }
    PeakDetector& getPeakDetector() { return peakDetector; }
    std::uint64_t getOutputSampleRate() const { return outputSampleRate; }
    bool isPlayerNeeded() const { return playerNeeded; }
    // Whether the length of the file, once read, moved the show's end out to it since the last
    // call.
    bool takeShowEndStretched() { return std::exchange(showEndStretched, false); }

    float scale = 1.0f;
    float targetScale = 1.0f;
    float snapDistance = 0.01f;
    float easeFactor = 0.2f;
    int offset = 0;
    int appliedOffset = 0;
    bool offsetLocked = true;
    bool optionsActive = false;
    float volume = 100.0f;
    bool mute = false;

protected:
    // Moves the node to the clock: (currentTime - offset) / 1000 s.
    void seekNodeToClock();
    // Connects the node to the gain and the gain to the context's output.
    void connectNode();
    void createPlayer(const fw::audio::BufferRef& buffer);
    std::string buildStatusText();

    fw::audio::Context* context = nullptr;
    fw::audio::GainNodeRef gainNode;
    fw::audio::BufferPlayerNodeRef playerNode;
    StoredBufferList storedBuffers;
    bool playerNeeded = false;
    bool durationNeeded = false;
    std::uint64_t outputSampleRate = 0;
    std::set<std::uint64_t> preloadSampleRates;
    PeakDetector peakDetector;
    std::string statusText;
    std::string dots;
    int frameCounter = 0;
    bool changed = true;
    bool appliedOffsetLocked = true;
    float appliedVolume = 100.0f;
    bool appliedMute = false;
    bool appliedOptionsActive = false;
    bool appliedSilent = false;
    bool showEndStretched = false;
};

} // namespace ks
