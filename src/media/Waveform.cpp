/*
 * Turns a media file into a playing node in steps spread over many frames. loadMusic() only asks
 * for decoding and sets playerNeeded; update() finds the finished buffer, builds the node, starts
 * the peak detection and moves a running node to the clock. The public fields are plain inputs:
 * update() compares them with their applied copies and acts on the difference, so it has to run
 * every frame. Whatever alters the display sets one flag, which checkChanged() hands over.
 */
#include "media/Waveform.h"

#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "utils/Text.h"

#include "fw/Log.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace ks {

Waveform::Waveform()
{
    KS_LOG_I("Loading audio context");
    try {
        context = fw::audio::Context::master();
        gainNode = context->makeGain(1.0f);
    } catch (const std::exception& e) {
        KS_LOG_E("Initializing audio exception: " << e.what());
        context = nullptr;
        gainNode.reset();
    }
    // The applied copies start equal to the fields, so the first update() takes none of the
    // defaults for a change.
    appliedOffsetLocked = offsetLocked;
    appliedVolume = volume;
    appliedMute = mute;
    appliedOptionsActive = optionsActive;
    appliedSilent = mute;
}

Waveform::~Waveform()
{
    clearMusic();
}

void Waveform::loadMusic(const std::filesystem::path& path, bool rememberFolder)
{
    changed = true;
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) {
        pushStatusMessage("Music loading cancelled.", false);
        return;
    }
    // A cancelled load returns above and keeps the current music; from here on the old music is
    // gone, even if setFile() throws.
    clearMusic();
    if (rememberFolder)
        musicDir = path.parent_path();
    try {
        storedBuffers.setFile(path);
    } catch (const std::exception& e) {
        // Gone since the check above.
        KS_LOG_E("Music file vanished: " << e.what());
        pushStatusMessage("Music loading cancelled.", false);
        return;
    }
    // Without an output there is no rate to decode for first.
    if (outputSampleRate != 0)
        storedBuffers.requestSampleRates({outputSampleRate});
    storedBuffers.requestSampleRates(std::set<std::uint64_t>(preloadSampleRates));
    peakDetector.reset();
    playerNeeded = true;
    durationNeeded = true;
}

void Waveform::clearMusic()
{
    KS_LOG_I("Clear music");
    if (playerNode) {
        playerNode->stop();
        playerNode->disconnectAll();
        playerNode->disable();
    }
    peakDetector.reset();
    storedBuffers.clear();
    playerNode.reset();
    playerNeeded = false;
    durationNeeded = false;
    musicLength = 0;
    offset = 0;
    // Set together with the offset, otherwise the next update() would take the reset for a user's
    // move and unlock the offset again.
    appliedOffset = 0;
    offsetLocked = true;
    changed = true;
    appliedOffsetLocked = offsetLocked;
}

std::string Waveform::buildStatusText()
{
    const bool detecting = peakDetector.getState() == PeakDetector::Running;
    if (!storedBuffers.isLoading() && !detecting)
        return {};
    // The rate being decoded tells how far it has come: a long file takes a while.
    const StoredBufferList::Progress progress = storedBuffers.getProgress();
    const std::optional<int> percent = progress.percent();
    std::string text;
    for (auto rate : storedBuffers.getPendingSampleRates()) {
        text += std::to_string(rate) + "Hz";
        if (percent && rate == progress.rate)
            text += " " + std::to_string(*percent) + "%";
        text += ", ";
    }
    if (!text.empty())
        text = "Buffering " + text;
    if (detecting)
        text = "Creating waveform, " + text;
    // Cuts the last separator: 44100 at 40% followed by 48000 reads "Buffering 44100Hz 40%,
    // 48000Hz", and detection alone reads "Creating waveform".
    return text.substr(0, text.size() - 2);
}

void Waveform::update()
{
    if (scale != targetScale) {
        // The distance is measured before the step. With a factor of 0.2, a scale going from 1 to
        // 0 passes 0.8 and 0.64, and the snap ends an approach that would otherwise go on in ever
        // smaller steps.
        const float distance = std::abs(targetScale - scale);
        scale += easeFactor * (targetScale - scale);
        if (distance < snapDistance)
            scale = targetScale;
    }

    if (isBusy()) {
        // A dot is added every 20 busy calls and the fourth clears them all, so the text shows
        // one, two, three and then no dots. Only these calls ask for a redraw.
        if (frameCounter == 0) {
            changed = true;
            dots += ".";
        }
        if (dots.size() >= 4)
            dots.clear();
        frameCounter = (frameCounter + 1) % 20;
    }

    std::string text = buildStatusText();
    if (text != statusText) {
        statusText = text;
        changed = true;
    }

    if (playerNeeded && gainNode && context) {
        // No buffer yet means the output's rate is still undecoded; playerNeeded stays set and the
        // next call tries again.
        if (auto buffer = storedBuffers.getBuffer(outputSampleRate)) {
            KS_LOG_I("Create buffer player node: " << outputSampleRate);
            createPlayer(buffer);
            KS_LOG_I("Buffer player node sample rate: " << playerNode->getSampleRate());
            context->enable();
            // A node rebuilt for another output rate finds the detector no longer idle and keeps
            // the peaks already there.
            if (peakDetector.getState() == PeakDetector::Idle) {
                if (auto forPeaks = storedBuffers.getBuffer(outputSampleRate))
                    peakDetector.start(forPeaks, outputSampleRate);
            }
            playerNeeded = false;
            // The show clock may have run on while the file was decoding, so the node joins at the
            // clock and not at its beginning.
            if (isPlaying) {
                playerNode->enable();
                seekNodeToClock();
            }
            if (durationNeeded) {
                musicLength = getDuration();
                // The show end only moves outward: at 60000 ms, a file of 185.7 s moves it to
                // 185000, while a shorter file leaves it alone.
                if (showEndTime < musicLength) {
                    showEndTime = musicLength;
                    showEndStretched = true;
                }
            }
        }
    }

    // With a positive offset, play() does nothing before the music's start. This starts the node
    // once the running clock gets there.
    if (playerNode && isPlaying && offset > 0 && !playerNode->isEnabled() && currentTime >= offset)
        play();

    // A volume set while muted stays unapplied, so moving the slider does not break the mute;
    // unmuting below takes the gain from the current volume.
    if (volume != appliedVolume && !mute) {
        appliedVolume = volume;
        setVolume(volume);
    }
    if (mute != appliedMute) {
        appliedMute = mute;
        if (gainNode)
            gainNode->setValue(mute ? 0.0f : volume / 100.0f);
    }
    // Any offset written from outside counts as a move: it unlocks the offset and shifts the node
    // to match.
    if (offset != appliedOffset) {
        appliedOffset = offset;
        offsetLocked = false;
        changed = true;
        if (playerNode)
            seekNodeToClock();
    }
    if (offsetLocked != appliedOffsetLocked || optionsActive != appliedOptionsActive) {
        appliedOffsetLocked = offsetLocked;
        appliedOptionsActive = optionsActive;
        changed = true;
    }
    // Read from the gain after the volume and mute steps, so a change they made shows in this same
    // call.
    const bool silent = isSilent();
    if (silent != appliedSilent) {
        appliedSilent = silent;
        changed = true;
    }
}

void Waveform::createPlayer(const fw::audio::BufferRef& buffer)
{
    playerNode = context->makeBufferPlayer(buffer);
    connectNode();
}

void Waveform::connectNode()
{
    // Also called for an existing node when the output device changes, which is why the context's
    // output is asked for anew here.
    if (!playerNode || !gainNode || !context)
        return;
    playerNode->connect(gainNode);
    gainNode->connect(context->getOutput());
}

void Waveform::seekNodeToClock()
{
    // At clock 3000 with offset 500 the node goes to 2.5 s of the file.
    if (playerNode)
        playerNode->seekToTime((currentTime - offset) / 1000.0);
}

void Waveform::play()
{
    if (!playerNode || currentTime < offset)
        return;
    if (getDuration() < currentTime - offset) {
        playerNode->stop();
        return;
    }
    if (playerNode->getReadPosition() == playerNode->getNumFrames())
        playerNode->start();
    else
        playerNode->enable();
    // Comes after the start or enable, so that the clock decides the position in both cases.
    seekNodeToClock();
}

void Waveform::pause()
{
    if (playerNode)
        playerNode->disable();
}

void Waveform::stop()
{
    if (!playerNode)
        return;
    playerNode->stop();
    if (playerNode->isEnabled())
        KS_LOG_I(" Player enabled ");
    else
        KS_LOG_I(" Player disbled ");
}

void Waveform::seek(double seconds)
{
    // Uses the time passed in and leaves currentTime alone; the caller has to move the clock
    // itself.
    if (playerNode)
        playerNode->seekToTime(seconds - offset / 1000.0);
}

void Waveform::seekToMs(int ms)
{
    if (playerNode)
        playerNode->seekToTime((ms - offset) / 1000.0);
}

int Waveform::getDuration() const
{
    if (!playerNode)
        return 0;
    return static_cast<int>(playerNode->getNumSeconds()) * 1000;
}

void Waveform::setVolume(float percent)
{
    // Writes the gain only. The volume field and the mute flag stay as they are, so a call while
    // muted makes the sound audible.
    if (gainNode)
        gainNode->setValue(percent / 100.0f);
}

void Waveform::requestPlayer()
{
    // The next update() builds a new node from the buffer of the current output rate.
    playerNeeded = true;
    playerNode.reset();
}

void Waveform::setPreloadSampleRates(const std::set<std::uint64_t>& rates)
{
    // Takes effect with the next loadMusic(); a file already loaded is not decoded again for the
    // new rates.
    if (&rates != &preloadSampleRates)
        preloadSampleRates = rates;
}

void Waveform::onOutputSelected(const fw::audio::DeviceRef& device)
{
    const std::uint64_t previousRate = outputSampleRate;
    outputSampleRate = device ? device->getSampleRate() : 0;
    if (!playerNode) {
        // Loaded before this rate was known: decode it too.
        if (playerNeeded && storedBuffers.hasFile() && outputSampleRate != 0) {
            const auto rates = storedBuffers.getSampleRates();
            if (std::find(rates.begin(), rates.end(), outputSampleRate) == rates.end())
                storedBuffers.requestSampleRates({outputSampleRate});
        }
        return;
    }
    // The node's buffer still fits a device of the same rate, so only the connection is renewed.
    if (outputSampleRate == previousRate) {
        connectNode();
        return;
    }
    // Has to be read before the node is disabled, as the replacement takes over this state.
    const bool wasEnabled = playerNode->isEnabled();
    playerNode->disable();
    playerNode->disconnectAll();
    playerNode.reset();
    const auto rates = storedBuffers.getSampleRates();
    if (std::find(rates.begin(), rates.end(), outputSampleRate) == rates.end())
        storedBuffers.requestSampleRates({outputSampleRate});
    auto buffer = storedBuffers.getBuffer(outputSampleRate);
    if (buffer && context && gainNode) {
        createPlayer(buffer);
        if (wasEnabled)
            playerNode->enable();
        seekNodeToClock();
        return;
    }
    // The new rate is not decoded yet. update() makes the node later and then goes by isPlaying,
    // not by wasEnabled.
    playerNeeded = true;
}

void Waveform::draw(const fw::vec2& position, const fw::Color& color)
{
    if (peakDetector.getState() == PeakDetector::Idle)
        return;
    // The zoom is in pixels per ms: an offset of 500 at zoom 0.1 moves the drawing 50 pixels to
    // the right.
    peakDetector.draw(color, offset, fw::vec2(position.x + static_cast<float>(offset) * timelineZoom, position.y),
                      fw::vec2(timelineZoom, scale));
}

bool Waveform::awaitsPlayer() const
{
    if (playerNode || !playerNeeded || !context || !gainNode)
        return false;
    const StoredBufferList::State state = storedBuffers.getState();
    if (state == StoredBufferList::Pending || state == StoredBufferList::Loading)
        return true;
    if (state != StoredBufferList::Loaded || outputSampleRate == 0)
        return false;
    // Decoded: the player comes only when the output's rate was among those decoded.
    const auto rates = storedBuffers.getSampleRates();
    // Answering true for a rate that was not decoded would leave a play waiting for a node that
    // update() cannot make.
    return std::find(rates.begin(), rates.end(), outputSampleRate) != rates.end();
}

std::optional<int> Waveform::getBufferingPercent() const
{
    if (!isBuffering())
        return std::nullopt;
    const StoredBufferList::Progress progress = storedBuffers.getProgress();
    // Progress on another rate says nothing about the player's wait: with a 48000 output, there is
    // no figure while 44100 is being decoded.
    if (progress.rate != outputSampleRate)
        return std::nullopt;
    return progress.percent();
}

bool Waveform::isBusy() const
{
    return storedBuffers.isLoading() || peakDetector.getState() == PeakDetector::Running;
}

bool Waveform::checkChanged()
{
    // Reading clears the flag, so each change reaches one caller only.
    const bool was = changed;
    changed = false;
    return was;
}

void Waveform::expand()
{
    // Reopens a waveform collapsed to 0 and leaves any other target alone; update() animates the
    // way there.
    if (targetScale == 0.0f)
        targetScale = 1.0f;
}

void Waveform::resetOffset()
{
    offset = 0;
    // With both values equal, update() sees no move and keeps the lock, so a playing node has to
    // be moved here. A disabled one is placed by the next play().
    appliedOffset = 0;
    offsetLocked = true;
    if (playerNode && playerNode->isEnabled())
        seekNodeToClock();
}

bool Waveform::isMusicLoaded()
{
    return !storedBuffers.getFilePath().empty();
}

std::filesystem::path Waveform::getFilePath()
{
    return storedBuffers.getFilePath();
}

std::string Waveform::getFileName()
{
    const auto path = getFilePath();
    if (path.empty())
        return {};
    // Every non-ASCII character of the name becomes an underscore, so the result is for display
    // and cannot be used to open the file.
    return utils::replaceNonAscii(path.filename(), '_');
}

} // namespace ks
