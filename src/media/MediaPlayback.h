#pragma once
// The media hub: the music player, the video player, the audio outputs and the master audio
// context, plus one load request per medium. Requests may come from any thread (the project
// loader runs on its own); each sits behind its own mutex until update() serves it on the main
// thread, so a second request before the next frame replaces the first. Everything else runs on
// the main thread, driven by the playback clock (play, pause, stop, seek). The hub asks the user
// only through the functions it is given: the open-file chooser and the confirm prompt.
//
// The files a save writes (the music, the video) are watched: each change of them is kept until
// takeFileChanges, with whether it was an edit of the show or the show being opened, so that the
// undo history can count an edit and leave an open's own files alone. Something other than a
// regular file (a FIFO, a device, a folder) is refused as music or video at once, with the reason
// on the status line: reading it could wait for good.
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

// Whose a load is: an edit of the show, or the show being opened, whose file holds it.
enum class MediaOrigin { Edit, OpenedShow };

struct MediaLoadRequest {
    bool done = true;
    std::string path;
    std::int32_t offsetMs = 0;
    float scale = 1.0f;
    bool rememberFolder = false;
    bool offerRelink = false;
    float volume = 100.0f;
    bool mute = false;
    MediaOrigin origin = MediaOrigin::Edit;
};

// What changed of the show's music and video since it was last taken.
struct MediaFileChanges {
    // The music or the video file a save writes is another one, or none.
    bool music = false;
    bool video = false;
    // One of those changes was an edit of the show.
    bool edit = false;
    // The length of a file just read moved the show's end out to it.
    bool showEndStretched = false;

    bool any() const { return music || video || showEndStretched; }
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
                          float scale, float volume, MediaOrigin origin = MediaOrigin::Edit);
    void requestAudioLoad(const std::string& path, bool rememberFolder, int offsetMs, bool mute, float scale,
                          float volume, MediaOrigin origin = MediaOrigin::Edit);
    void update();
    // Serves the pending load requests now, as update does; main thread.
    void serveLoadRequests();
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

    // The music and the video file a save writes now; empty for none.
    std::filesystem::path musicFile();
    std::filesystem::path videoFile();
    // The changes since the last call, which are then forgotten. Main thread.
    MediaFileChanges takeFileChanges();

    // What music and video are called where a path that holds no regular file is refused.
    static constexpr const char* musicKind = "music";
    static constexpr const char* videoKind = "a video";

private:
    void handleLoadAudioRequest();
    // A music file that could not be decoded goes, and the music loaded before it comes back.
    void dropUndecodableMusic();
    void handleLoadVideoRequest();
    void relinkVideo(const MediaLoadRequest& request);
    void silenceContext();
    // Keeps a change of the music or video file since the last look, made by `origin`.
    void noteFiles(MediaOrigin origin);
    // True, with the reason on the status line, when something other than a regular file is at
    // `path`: it is not opened as `what`.
    static bool refusedAsNoFile(const std::filesystem::path& path, const char* what);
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
    // Who loaded the music the player holds.
    MediaOrigin musicOrigin = MediaOrigin::Edit;
    // The files as last looked at, and what changed since takeFileChanges. Main thread.
    std::filesystem::path notedMusic;
    std::filesystem::path notedVideo;
    MediaFileChanges fileChanges;
    Options options;
    // The prompt's action may outlive the hub; it checks this first.
    std::shared_ptr<MediaPlayback*> self;
};

} // namespace ks
