/*
 * Joins the music player, the video player and the choice of audio output into one hub that is
 * driven by update. Load requests are left in one slot per kind, under a mutex, and are served at
 * the next update, where a file is checked before it replaces the loaded one. Music may turn out
 * to be undecodable only after it was accepted, so the hub remembers the music before it and asks
 * for that again. Changes of the loaded files gather in fileChanges until takeFileChanges collects
 * them. Both players share one audio context, so silencing it for one affects the other.
 */
#include "media/MediaPlayback.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/CursorState.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "elements/ElementType.h"
#include "files/FileRefusal.h"
#include "props/PreviewSettings.h"
#include "utils/SafeGet.h"
#include "utils/Text.h"

#include "AudioReader.h"
#include "MediaFiles.h"

#include "fw/Dialogs.h"
#include "fw/Log.h"

#include <exception>
#include <typeinfo>
#include <utility>

namespace ks {

namespace {

// Whether the file opens as audio at all (its container, its audio stream and decoder), told
// before anything of the music loaded now is given up.
bool opensAsAudio(const std::filesystem::path& path)
{
    // Building the reader is the whole test; it is closed again on return, and any std::exception
    // it throws counts as a refusal.
    try {
        const AudioReader probe(path);
        return true;
    } catch (const std::exception& e) {
        pushStatusMessage("Audio file cannot be loaded.", false);
        KS_LOG_E("Music loading exception" << ", exception type: " << utils::demangle(typeid(e).name())
                                           << ", what: " << e.what());
        return false;
    }
}

} // namespace

MediaPlayback::MediaPlayback() : MediaPlayback(Options{}) {}

// AudioOutputManager calls neither callback while it is being built, so the first routing is the
// explicit onOutputSelected at the end of the body. `self` is what delayed callbacks watch through
// a weak pointer to learn whether the hub still exists.
MediaPlayback::MediaPlayback(Options opts)
    : audioOutputs([this](const fw::audio::DeviceRef& device) { onOutputSelected(device); },
                   [this](const std::set<std::uint64_t>& rates) {
                       videoPlayer.setPreloadSampleRates(rates);
                       musicPlayer.setPreloadSampleRates(rates);
                   }),
      options(std::move(opts)), self(std::make_shared<MediaPlayback*>(this))
{
    videoPlayer.scale = 0.0f;
    videoPlayer.targetScale = 0.0f;
    videoPlayer.seekedOffsetMs = videoPlayer.offset;
    MediaFiles::logSupportedExtensions();
    KS_LOG_I("Loading audio context");
    // A failure here is not fatal: the context stays null, and the code that uses it tests for
    // that.
    try {
        audioContext = fw::audio::Context::master();
    } catch (const std::exception& e) {
        KS_LOG_E("Initializing audio exception: " << e.what());
        audioContext = nullptr;
    }
    onOutputSelected(fw::audio::Device::getDefaultOutput());
}

MediaPlayback::~MediaPlayback()
{
    // Before the players go: the context must not keep mixing their nodes.
    silenceContext();
}

void MediaPlayback::silenceContext()
{
    if (!audioContext)
        return;
    audioContext->disconnectAllNodes();
    audioContext->disable();
}

void MediaPlayback::requestVideoLoad(const std::string& path, bool rememberFolder, int offsetMs, bool mute,
                                     bool offerRelink, float scale, float volume, MediaOrigin origin)
{
    std::lock_guard lock(videoRequestMutex);
    // There is one slot and no queue, so a second request made before the next update replaces the
    // first. The leading false is `done`, which marks the request as waiting.
    videoRequest = MediaLoadRequest{false, path, offsetMs, scale, rememberFolder, offerRelink, volume, mute, origin};
}

void MediaPlayback::requestAudioLoad(const std::string& path, bool rememberFolder, int offsetMs, bool mute,
                                     float scale, float volume, MediaOrigin origin)
{
    std::lock_guard lock(audioRequestMutex);
    const bool relink = audioRequest.offerRelink;
    audioRequest = MediaLoadRequest{false, path, offsetMs, scale, rememberFolder, relink, volume, mute, origin};
}

std::filesystem::path MediaPlayback::musicFile()
{
    return musicPlayer.isMusicLoaded() ? musicPlayer.getFilePath() : std::filesystem::path();
}

std::filesystem::path MediaPlayback::videoFile()
{
    return videoPlayer.hasVideo() ? videoPlayer.getFilePath() : std::filesystem::path();
}

MediaFileChanges MediaPlayback::takeFileChanges()
{
    // Hands over the gathered changes and resets them in one step, so none is reported twice.
    return std::exchange(fileChanges, MediaFileChanges{});
}

void MediaPlayback::noteFiles(MediaOrigin origin)
{
    // The files are compared with those noted last, so loading the same path again records no
    // change. Flags add up until they are taken: music that came with a show and then a video
    // added as an edit give music, video and edit all true.
    const bool edit = origin == MediaOrigin::Edit;
    if (std::filesystem::path music = musicFile(); music != notedMusic) {
        notedMusic = std::move(music);
        fileChanges.music = true;
        fileChanges.edit = fileChanges.edit || edit;
    }
    if (std::filesystem::path video = videoFile(); video != notedVideo) {
        notedVideo = std::move(video);
        fileChanges.video = true;
        fileChanges.edit = fileChanges.edit || edit;
    }
}

bool MediaPlayback::refusedAsNoFile(const std::filesystem::path& path, const char* what)
{
    const std::string problem = utils::notRegularFileProblem(path, what);
    if (problem.empty())
        return false;
    KS_LOG_W("Not opened: " << path.string() << ": " << problem);
    pushStatusResult(problem);
    return true;
}

std::filesystem::path MediaPlayback::chooseFile(const std::filesystem::path& start,
                                                const std::vector<std::string>& extensions)
{
    // A chooser given in the options takes the place of the system dialog.
    if (options.openFile)
        return options.openFile(start, extensions);
    showSystemPointer();
    return fw::dialogs::openFile(start, extensions);
}

void MediaPlayback::update()
{
    if (takeAction(action::LoadAudio)) {
        const auto path = chooseFile(musicDir, MediaFiles::getAudioExtensions());
        // A cancelled dialog leaves the music as it is, offset, volume and mute included.
        if (!path.empty())
            requestAudioLoad(path.string(), true, 0, false, musicPlayer.scale, 100.0f);
        else
            pushStatusMessage("Music loading cancelled.", false);
    }
    if (takeAction(action::RemoveAudio))
        clearAudio();
    // The order of the tests matters: Escape is taken only while music is buffering and is
    // otherwise left for others.
    if (musicPlayer.isBuffering() && takeAction(action::Escape))
        clearAudio();
    if (takeAction(action::LoadVideo)) {
        const auto path = chooseFile(videoDir, MediaFiles::getVideoExtensions());
        std::error_code ec;
        if (!path.empty() && std::filesystem::exists(path, ec))
            requestVideoLoad(path.string(), true, 0, false, false, videoPlayer.scale, 100.0f);
    }
    if (takeAction(action::RemoveVideo))
        clearVideo();

    // Requests come before the player updates, so a file loaded now is already updated in this
    // pass. The decoding state is checked after the music player's update.
    serveLoadRequests();
    audioOutputs.update();
    videoPlayer.update();
    musicPlayer.update();
    dropUndecodableMusic();
    // Both are taken: each keeps its own until asked.
    const bool stretchedByVideo = videoPlayer.takeShowEndStretched();
    const bool stretchedByMusic = musicPlayer.takeShowEndStretched();
    if (stretchedByVideo || stretchedByMusic)
        fileChanges.showEndStretched = true;
}

void MediaPlayback::serveLoadRequests()
{
    handleLoadAudioRequest();
    handleLoadVideoRequest();
}

void MediaPlayback::dropUndecodableMusic()
{
    const StoredBufferList::State state = musicPlayer.getStoredBuffers().getState();
    if (state == StoredBufferList::Loaded) {
        // The new music has decoded, so there is no longer a need to return to the earlier one.
        musicBefore = MediaLoadRequest{};
        return;
    }
    // Music that plays keeps playing even when a later rate fails.
    if (state != StoredBufferList::Failed || musicPlayer.getPlayerNode())
        return;
    KS_LOG_E("Music file dropped, it cannot be decoded: " << musicPlayer.getFilePath().string());
    musicPlayer.clearMusic();
    // The music goes as it came: with an edit, or with the show being opened.
    noteFiles(musicOrigin);
    // A waiting request in musicBefore means there is earlier music to return to. It is copied out
    // and cleared first, then asked for with its own offset, scale, volume and mute; update serves
    // it on its next pass, as this one has already served its requests.
    if (!musicBefore.done) {
        const MediaLoadRequest before = musicBefore;
        musicBefore = MediaLoadRequest{};
        requestAudioLoad(before.path, false, before.offsetMs, before.mute, before.scale, before.volume, musicOrigin);
    }
}

void MediaPlayback::handleLoadAudioRequest()
{
    // Held until the load has been handled, so a request from another thread waits and cannot
    // change the slot halfway through.
    std::lock_guard lock(audioRequestMutex);
    if (audioRequest.done)
        return;
    const std::filesystem::path path(audioRequest.path);
    std::error_code ec;
    // An empty path skips both checks and goes straight to loadMusic.
    if (!path.empty() && refusedAsNoFile(path, musicKind)) {
        audioRequest.done = true;
        return;
    }
    if (!path.empty() && std::filesystem::exists(path, ec) && !opensAsAudio(path)) {
        // The music stays as it was, with its offset, scale, volume and mute.
        audioRequest.done = true;
        return;
    }
    // What to come back to: the music now, unless it is still decoding after music that did decode.
    const StoredBufferList::State state = musicPlayer.getStoredBuffers().getState();
    // Must be read before loadMusic and the assignments below replace these values.
    const MediaLoadRequest now{false, musicPlayer.getFilePath().string(), musicPlayer.offset, musicPlayer.targetScale,
                               false, false, musicPlayer.volume, musicPlayer.mute};
    MediaLoadRequest before;
    // With A loaded, a request for B remembers A. If C is requested while B is still decoding, A
    // stays the one remembered, because B has not proved playable; should C fail, A comes back.
    if (state == StoredBufferList::Loaded)
        before = now;
    else if (!musicBefore.done)
        before = musicBefore;
    else if (state == StoredBufferList::Pending || state == StoredBufferList::Loading)
        before = now;
    musicPlayer.loadMusic(audioRequest.path, audioRequest.rememberFolder);
    // The player's path tells whether loadMusic took the file; if not, the remembered music and
    // its origin stay as they were.
    if (musicPlayer.getFilePath() == path) {
        musicBefore = before;
        musicOrigin = audioRequest.origin;
    }
    musicPlayer.offset = audioRequest.offsetMs;
    musicPlayer.appliedOffset = audioRequest.offsetMs;
    musicPlayer.targetScale = audioRequest.scale;
    musicPlayer.expand();
    musicPlayer.volume = audioRequest.volume;
    musicPlayer.mute = audioRequest.mute;
    audioRequest.done = true;
    // Comes after the load, since it compares the player's present file with the one noted before.
    noteFiles(audioRequest.origin);
}

void MediaPlayback::handleLoadVideoRequest()
{
    std::lock_guard lock(videoRequestMutex);
    if (videoRequest.done)
        return;
    const std::filesystem::path path(videoRequest.path);
    // The video stays as it was, with its offset, scale, volume and mute.
    if (!path.empty() && refusedAsNoFile(path, videoKind)) {
        videoRequest.done = true;
        return;
    }
    std::error_code ec;
    // The user is asked only when the request offers it, the file is missing and a confirm
    // function is set; in any other case the path is opened directly.
    if (!videoRequest.offerRelink || std::filesystem::exists(path, ec) || !options.confirm) {
        videoPlayer.open(path, videoRequest.rememberFolder);
    } else {
        std::string name;
        // Converting the name may throw, and the question should still be asked, so a fixed text
        // then stands in for it.
        try {
            name = utils::replaceNonAscii(path.filename(), '_');
        } catch (const std::exception&) {
            KS_LOG_E("Unknown video filename");
            name = "Unkown filename";
        }
        // The answer may come after the hub is gone, or after another request has filled the slot.
        // Hence the weak pointer and a copy of the request.
        std::weak_ptr<MediaPlayback*> weak = self;
        MediaLoadRequest request = videoRequest;
        options.confirm("Missing file:\n" + name + "\n\nSpecify the location of the missing file?", "Locate Video",
                        [weak, request] {
                            if (auto hub = weak.lock())
                                (*hub)->relinkVideo(request);
                        });
    }
    videoPlayer.offset = videoRequest.offsetMs;
    videoPlayer.appliedOffset = videoRequest.offsetMs;
    videoPlayer.targetScale = videoRequest.scale;
    videoPlayer.expand();
    videoPlayer.volume = videoRequest.volume;
    videoPlayer.mute = videoRequest.mute;
    videoPlayer.seekToMs(currentTime);
    videoRequest.done = true;
    noteFiles(videoRequest.origin);
    // The preview is switched on only when a video is really loaded; otherwise the setting keeps
    // its value.
    if (videoPlayer.hasVideo())
        PreviewSettings::get()->displayVideo = true;
}

void MediaPlayback::relinkVideo(const MediaLoadRequest& request)
{
    // The dialog starts in the video folder with the missing file's own name: for "/old/clip.mp4"
    // that is clip.mp4 inside videoDir.
    const auto start = videoDir / std::filesystem::path(request.path).filename();
    const auto chosen = chooseFile(start, MediaFiles::getVideoExtensions());
    if (!chosen.empty() && refusedAsNoFile(chosen, videoKind))
        return;
    videoPlayer.open(chosen, request.rememberFolder);
    // The offset is set again after opening; scale, volume and mute were already set when the
    // request was handled.
    videoPlayer.offset = request.offsetMs;
    videoPlayer.appliedOffset = request.offsetMs;
    // Another file than the show's own: an edit.
    noteFiles(MediaOrigin::Edit);
    if (videoPlayer.hasVideo())
        PreviewSettings::get()->displayVideo = true;
}

void MediaPlayback::play()
{
    videoPlayer.play();
    musicPlayer.play();
}

void MediaPlayback::pause()
{
    videoPlayer.pause();
    musicPlayer.pause();
}

void MediaPlayback::stop()
{
    videoPlayer.stop();
    musicPlayer.stop();
}

void MediaPlayback::seek(int ms)
{
    // Dividing by 1000.0 keeps the fraction: 1500 ms becomes 1.5 s, where an integer division
    // would give 1.
    videoPlayer.seek(ms / 1000.0);
    musicPlayer.seek(ms / 1000.0);
}

void MediaPlayback::clearAudio()
{
    silenceContext();
    // Forgetting the earlier music keeps dropUndecodableMusic from bringing it back after the user
    // removed the music.
    musicBefore = MediaLoadRequest{};
    musicPlayer.clearMusic();
    musicPlayer.requestPlayer();
    // silenceContext cut off the video's sound too, so both players have to ask for a player
    // again.
    videoPlayer.requestPlayer();
    noteFiles(MediaOrigin::Edit);
}

void MediaPlayback::clearVideo()
{
    silenceContext();
    videoPlayer.close();
    musicPlayer.requestPlayer();
    videoPlayer.requestPlayer();
    noteFiles(MediaOrigin::Edit);
}

void MediaPlayback::toggleAudioTrack()
{
    // A target scale of 0 means the track is hidden. Showing it also calls onShowOptions for the
    // track, hiding it does not, and the loaded file is left alone either way.
    if (musicPlayer.targetScale == 0.0f) {
        musicPlayer.targetScale = 1.0f;
        onShowOptions.call(static_cast<ElementType>(audioTrackKind));
    } else {
        musicPlayer.targetScale = 0.0f;
    }
}

void MediaPlayback::toggleVideoTrack()
{
    if (videoPlayer.targetScale == 0.0f) {
        videoPlayer.targetScale = 1.0f;
        onShowOptions.call(static_cast<ElementType>(videoTrackKind));
        if (videoPlayer.hasVideo())
            PreviewSettings::get()->displayVideo = true;
    } else {
        videoPlayer.targetScale = 0.0f;
    }
}

void MediaPlayback::onOutputSelected(const fw::audio::DeviceRef& device)
{
    if (audioContext) {
        // The old connections are cut and the context stopped before the output node is replaced.
        // It is enabled again at the end, after both players have been told of the device.
        audioContext->disconnectAllNodes();
        audioContext->disable();
        if (device)
            audioContext->setOutput(audioContext->createOutputDeviceNode(device));
    }
    if (device)
        KS_LOG_I("Out rate: " << device->getSampleRate());
    videoPlayer.onOutputSelected(device);
    musicPlayer.onOutputSelected(device);
    if (audioContext)
        audioContext->enable();
}

} // namespace ks
