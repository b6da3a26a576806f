#pragma once
// The media hub: the music player, the video player, the audio outputs and the master audio
// context, plus one load request per medium. Requests may come from any thread (the project
// loader runs on its own); each sits behind its own mutex until update() serves it on the main
// thread, so a second request before the next frame replaces the first. Everything else runs on
// the main thread, driven by the playback clock (play, pause, stop, seek). The hub asks the user
// only through the functions it is given: the open-file chooser and the confirm prompt.
#include "media/AudioOutputManager.h"
#include "media/VideoPlayer.h"
#include "media/Waveform.h"

#include "fw/Audio.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ks {

struct MediaLoadRequest {
    bool done = true;
    std::string path;
    std::int32_t offsetMs = 0;
    float scale = 1.0f;
    bool rememberFolder = false;
    bool offerRelink = false;
    float volume = 100.0f;
    bool mute = false;
};

class MediaPlayback {
public:
    struct Options {
        // The chosen file, empty when cancelled; by default the native dialog.
        std::function<std::filesystem::path(const std::filesystem::path& start, const std::vector<std::string>& extensions)>
            openFile;
        // Text, button label and the action of that button; without it a missing video is only
        // reported as cancelled.
        std::function<void(const std::string& text, const std::string& label, std::function<void()> action)> confirm;
    };

    // Kinds posted on onShowOptions by the track toggles.
    static constexpr int audioTrackKind = 1002;
    static constexpr int videoTrackKind = 1003;

    MediaPlayback();
    explicit MediaPlayback(Options options);
    ~MediaPlayback();
    MediaPlayback(const MediaPlayback&) = delete;
    MediaPlayback& operator=(const MediaPlayback&) = delete;

    void requestVideoLoad(const std::string& path, bool rememberFolder, int offsetMs, bool mute, bool offerRelink,
                          float scale, float volume);
    void requestAudioLoad(const std::string& path, bool rememberFolder, int offsetMs, bool mute, float scale,
                          float volume);
    void update();
    void play();
    void pause();
    void stop();
    void seek(int ms);
    void clearAudio();
    void clearVideo();
    void toggleAudioTrack();
    void toggleVideoTrack();
    void onOutputSelected(const fw::audio::DeviceRef& device);

    Waveform& getAudioPlayer() { return musicPlayer; }
    VideoPlayer& getVideoPlayer() { return videoPlayer; }
    AudioOutputManager& getAudioOutputManager() { return audioOutputs; }
    const OptionsAudioOutput& getSelectedOutput() const { return audioOutputs.getSelected(); }
    fw::audio::Context* getAudioContext() const { return audioContext; }

private:
    void handleLoadAudioRequest();
    // A music file that could not be decoded goes, and the music loaded before it comes back.
    void dropUndecodableMusic();
    void handleLoadVideoRequest();
    void relinkVideo(const MediaLoadRequest& request);
    void silenceContext();
    std::filesystem::path chooseFile(const std::filesystem::path& start, const std::vector<std::string>& extensions);

    Waveform musicPlayer;
    VideoPlayer videoPlayer;
    AudioOutputManager audioOutputs;
    fw::audio::Context* audioContext = nullptr;
    MediaLoadRequest videoRequest;
    std::mutex videoRequestMutex;
    MediaLoadRequest audioRequest;
    std::mutex audioRequestMutex;
    // The music and its settings as they were before the file now decoding replaced them;
    // done while there is nothing to come back to. Main thread.
    MediaLoadRequest musicBefore;
    Options options;
    // The prompt's action may outlive the hub; it checks this first.
    std::shared_ptr<MediaPlayback*> self;
};

} // namespace ks
