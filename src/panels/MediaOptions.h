#pragma once
// The option panels of the music track (kind 1002) and the video track (1003): the file's name,
// load and unload, the offset with its lock and reset, the row's size, the volume and mute, and
// for the music the audio output. They hold no media state: every control is bound to a field of
// the track's player or posts an action the media hub serves. Main thread only.
#include "media/OptionsAudioOutput.h"
#include "ui/Combobox.h"
#include "ui/Content.h"

#include <memory>
#include <string>

namespace ks {

class ImgButton;
class ImgToggle;
class MediaPlayback;
class TextArrayTime;
class Waveform;

class MediaOptions : public Content {
public:
    MediaOptions(Rectf& parent, Rectf& clip, std::shared_ptr<MediaPlayback> media);
    ~MediaOptions() override;

    void update() override;
    // The player stops showing its panel at once, not at the next update that reaches it.
    void deactivate() override;
    // Drops every control and builds them again, for the current output list.
    void setComponents();

    std::shared_ptr<MediaPlayback> media;
    Waveform* player = nullptr;
    OptionsAudioOutput selectedOutput;
    std::shared_ptr<ImgButton> resetButton;
    bool isAudio = false;
    std::string title;
    std::string lowerTitle;
    int loadAction = 0;
    int unloadAction = 0;
    std::string fileText;
    float sizeValue = 1.0f;

    std::shared_ptr<TextArrayTime> offsetField;
    std::shared_ptr<ImgToggle> lockToggle;
    std::shared_ptr<Combobox<float>> sizeList;
    std::shared_ptr<Combobox<OptionsAudioOutput>> outputList;
    // Times setComponents ran, the construction's included.
    int builds = 0;

private:
    void addOffsetRow(float y);
    void addOutputList(float y);
    // The offset as of the last update: a committed edit that leaves it stores no undo step.
    int offsetBefore = 0;
};

class AudioOptions : public MediaOptions {
public:
    AudioOptions(Rectf& parent, Rectf& clip, std::shared_ptr<MediaPlayback> media);
    ~AudioOptions() override;
};

class VideoOptions : public MediaOptions {
public:
    VideoOptions(Rectf& parent, Rectf& clip, std::shared_ptr<MediaPlayback> media);
    ~VideoOptions() override;
};

} // namespace ks
