/*
 * Builds the controls for one media track's player and keeps them in step with it. The derived
 * constructors choose the player, the titles and the two actions, then call setComponents, which
 * lays the rows out from top to bottom; update() calls it again when the audio outputs have
 * changed. While the panel is active, update() also copies the player's file name and scale into
 * the fields the controls show. The offset field, the reset button and update() share
 * offsetBefore, the value an offset edit is compared with before an undo step is stored.
 */
#include "panels/MediaOptions.h"

#include "core/ActionIds.h"
#include "core/Callbacks.h"
#include "draw/UiTextures.h"
#include "media/MediaPlayback.h"
#include "media/Waveform.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/Drawables.h"
#include "ui/Fader.h"
#include "ui/ImgButton.h"
#include "ui/SimpleText.h"
#include "ui/TextArrayTime.h"

#include "fw/Assets.h"
#include "fw/Log.h"

#include <utility>

namespace ks {

namespace {

const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
const ColorA buttonGrey(0.2421f, 0.2421f, 0.2578f, 1.0f);
const ColorA hoverGrey(0.442f, 0.442f, 0.458f, 1.0f);
const ColorA panelGrey(0.08f, 0.08f, 0.08f, 1.0f);
const ColorA darkGrey(0.159f, 0.159f, 0.159f, 1.0f);
constexpr float left = 25.0f;
// Longest output label shown whole; longer ones keep this many characters and "...".
constexpr std::size_t outputLabelMax = 25;
// With the three dots a cut label is 25 characters again, so it is no longer than the longest one
// shown whole: 26 characters become 22 plus the dots.
constexpr std::size_t outputLabelCut = 22;

SimpleText::Format textFormat()
{
    SimpleText::Format f;
    f.color = white;
    f.align = 0;
    f.verticalAlign = 0;
    f.textAlign = 0;
    f.fontSize = 13.0f;
    return f;
}

ToolbarMenu::Format listFormat()
{
    ToolbarMenu::Format f;
    f.minWidth = -1.0f;
    f.height = 20.0f;
    f.setColorBackground(Color(0.2421f, 0.2421f, 0.2578f)).setColorHighlight(Color(0.0f, 0.4765f, 0.7968f));
    f.setIndent(10.0f);
    return f;
}

} // namespace

// Builds no controls: player is still null and the titles are empty here, so the derived
// constructors call setComponents once they have filled them.
MediaOptions::MediaOptions(Rectf& parent, Rectf& clip, std::shared_ptr<MediaPlayback> media_)
    : Content(parent, clip), media(std::move(media_))
{
    background = panelGrey;
}

MediaOptions::~MediaOptions() = default;

void MediaOptions::setComponents()
{
    ++builds;
    components.clear();
    layoutEntries.clear();
    resetButton.reset();
    outputList.reset();

    auto textFmt = textFormat();
    components.push_back(std::make_shared<SimpleText>(contentRect, viewRect, vec2(left, 20.0f), title + " file:", textFmt));
    auto fileFmt = textFmt;
    fileFmt.maxWidth = 200;
    fileFmt.ellipsize = true;
    components.push_back(std::make_shared<SimpleText>(contentRect, viewRect, vec2(left, 45.0f), fileText, fileFmt));

    Button::Format buttonFmt;
    buttonFmt.setSize(vec2(95.0f, 20.0f)).setColor(buttonGrey).setColorHover(hoverGrey).setTextAlign(2).setFontSize(13.0f);
    buttonFmt.setText("Load " + title);
    components.push_back(std::make_shared<Button>(contentRect, viewRect, loadAction, vec2(left, 70.0f), buttonFmt));
    buttonFmt.setText("Unload " + title);
    components.push_back(std::make_shared<Button>(contentRect, viewRect, unloadAction, vec2(125.0f, 70.0f), buttonFmt));

    addOffsetRow(107.5f);

    components.push_back(std::make_shared<SimpleText>(contentRect, viewRect, vec2(38.0f, 136.5f), "Size:", textFmt));
    sizeList = std::make_shared<Combobox<float>>(contentRect, viewRect, vec2(75.0f, 132.5f), sizeValue, listFormat());
    // The first entry names std::pair so that the list's element type can be deduced from it; the
    // other braces convert to that type.
    for (const auto& [label, value] : {std::pair{"Hidden", 0.0f}, {"Small", 0.5f}, {"Medium", 1.0f}, {"Large", 2.0f}}) {
        // A plain copy for the lambda to capture, so each item keeps its own scale after the loop
        // has moved on.
        const float chosen = value;
        sizeList->addItem(label, [this, chosen] {
            sizeValue = chosen;
            // The pick goes to targetScale, while update() reads scale back into sizeValue, so in
            // the end the list follows what the player reports.
            player->targetScale = chosen;
            KS_LOG_I("Scale: " << chosen);
        });
        sizeList->setOptionLabel(label, value);
    }
    components.push_back(sizeList);

    // Top of the first row below the size list. For video the volume stands at 170, mute at 207.5
    // and the panel is 232.5 high; the output label and list push these to 232.5, 270 and 295 for
    // audio.
    float y = 170.0f;
    if (isAudio) {
        components.push_back(std::make_shared<SimpleText>(contentRect, viewRect, vec2(left, 170.0f), "Audio output:", textFmt));
        addOutputList(195.0f);
        y = 232.5f;
    }

    Fader<float>::Format faderFmt;
    faderFmt.setLabel("Volume:").setUnitLabel("%").setSize(vec2(200.0f, 32.0f)).setIncrementVals(1.0f, 10.0f);
    faderFmt.scaleBreakpoints = {0.0f, 100.0f};
    faderFmt.setTextMinMax(0.0f, 100.0f);
    faderFmt.setRoundingPrecision(0);
    components.push_back(std::make_shared<Fader<float>>(contentRect, viewRect, vec2(left, y), player->volume, faderFmt));
    y += 37.5f;

    CheckBox::Format checkFmt;
    checkFmt.text = "Mute Audio:";
    checkFmt.color = darkGrey;
    checkFmt.colorPressed = hoverGrey;
    checkFmt.colorHover = buttonGrey;
    checkFmt.colorText = white;
    components.push_back(std::make_shared<CheckBox>(contentRect, viewRect, vec2(left, y), player->mute, checkFmt));

    size = vec2(250.0f, y + 25.0f);
    // A rebuild takes the present offset as the baseline, so committing that same value afterwards
    // stores no undo step.
    offsetBefore = player->offset;
    resize();
}

void MediaOptions::addOffsetRow(float y)
{
    TextArray::Format fieldFmt;
    // The lock stands right of the box, where a unit text would go: the words are its tooltip.
    fieldFmt.setText("Offset:")
        .setTooltip("Time offset")
        .setSize(vec2(80.0f, 20.0f))
        .setAlign(0)
        .setVerticalAlign(0)
        .setTextAlign(2)
        .setMaxLength(10)
        .setColor(buttonGrey)
        .setColorFocused(ColorA(0.0f, 0.0f, 0.0f, 1.0f));
    offsetField = std::make_shared<TextArrayTime>(contentRect, viewRect, vec2(left, y), player->offset, fieldFmt);
    // A typed offset and every arrow step are undone one by one.
    offsetField->callbackCommit = [this] {
        if (player->offset == offsetBefore)
            return;
        // Moved on before the step is stored, so the same value is not stored twice: an arrow step
        // from 10 to 20 stores one step, and a commit that still finds 20 returns early.
        offsetBefore = player->offset;
        onStoreHistoryStep.call();
    };
    offsetField->callbackStep = offsetField->callbackCommit;
    components.push_back(offsetField);

    Button::Format lockFmt;
    lockFmt.setSize(vec2(22.0f, 20.0f))
        .setImagePadding(vec2(4.0f, 3.0f))
        .setColor(panelGrey)
        .setColorHover(darkGrey)
        .setTooltip("Lock " + lowerTitle + " offset");
    std::shared_ptr<DrawableBase> locked = TextureIcon::withTexture(UiTextures::iconLockLocked, Color(0.074f, 0.549f, 0.87f));
    std::shared_ptr<DrawableBase> unlocked =
        TextureIcon::withTexture(UiTextures::iconLockUnlocked, Color(0.442f, 0.442f, 0.458f));
    lockToggle = std::make_shared<ImgToggle>(contentRect, viewRect, player->offsetLocked, vec2(155.0f, y), locked,
                                             unlocked, lockFmt);
    components.push_back(lockToggle);

    Button::Format resetFmt;
    resetFmt.setSize(vec2(20.0f, 20.0f))
        .setImagePadding(vec2(3.0f, 3.0f))
        .setColor(ColorA(0.0f, 0.0f, 0.0f, 0.0f))
        .setColorHover(darkGrey)
        .setTooltip("Reset " + lowerTitle + " offset");
    // Resets without comparing first, since update() hides this button while the offset is 0. The
    // baseline is taken after the reset, or the next commit in the field would count the reset as
    // its own change.
    resetButton = std::make_shared<ImgButton>(
        contentRect, viewRect,
        [this] {
            player->resetOffset();
            offsetBefore = player->offset;
            onStoreHistoryStep.call();
        },
        vec2(180.0f, y), std::make_shared<TextureIcon>(fw::loadAsset("bReset.png"), Color(1.0f, 1.0f, 1.0f)), resetFmt);
    components.push_back(resetButton);
}

// Fills the list with a default-constructed output first and then the ones the manager reports.
// The entries share one handler, which records the choice in selectedOutput, the value the list is
// bound to, before passing it to the manager.
void MediaOptions::addOutputList(float y)
{
    outputList = std::make_shared<Combobox<OptionsAudioOutput>>(contentRect, viewRect, vec2(left, y), selectedOutput,
                                                                listFormat());
    auto choose = [this](const OptionsAudioOutput& output) {
        selectedOutput = output;
        media->getAudioOutputManager().selectOutput(selectedOutput);
        KS_LOG_I("Selected: " << media->getSelectedOutput().getName());
    };
    const OptionsAudioOutput systemSetup;
    outputList->addItem(systemSetup.getDisplayName(), [choose, systemSetup] { choose(systemSetup); });
    outputList->setOptionLabel(systemSetup.getDisplayName(), systemSetup);
    for (const auto& output : media->getAudioOutputManager().getOutputs()) {
        std::string label = output.getDisplayName();
        if (label.size() > outputLabelMax)
            label = label.substr(0, outputLabelCut) + "...";
        // The output is captured by value, because the loop's reference is gone by the time the
        // item is picked.
        outputList->addItem(label, [choose, output] { choose(output); });
        // The shortened label too, so the closed list names the output in use.
        outputList->setOptionLabel(label, output);
    }
    components.push_back(outputList);
}

// Must fill fileText and sizeValue before the controls are updated, so that they show this pass's
// values and not the last one's.
void MediaOptions::update()
{
    // Written before the early return, so the player also learns that the panel is inactive.
    player->optionsActive = active;
    if (!active)
        return;
    const std::string name = player->getFileName();
    fileText = name.empty() ? "No " + lowerTitle + " file" : name;
    sizeValue = player->scale;
    // The video panel stops at isAudio and does not call takeListChanged. An inactive audio panel
    // has already returned above, so its rebuild waits until it is shown.
    if (isAudio && media->getAudioOutputManager().takeListChanged())
        setComponents();
    if (resetButton && resetButton->hidden != (player->offset == 0))
        resetButton->setHidden(player->offset == 0);
    // Walks a copy of the list, which keeps the controls alive and the loop valid even if an
    // update changes components.
    for (const auto& component : std::vector(components))
        component->update();
    // While the field has focus the baseline stays at the value from before the typing, so the
    // commit can tell a real change. Otherwise it follows the player, and an offset changed
    // elsewhere is not taken for an edit made here.
    if (!offsetField || !offsetField->focused)
        offsetBefore = player->offset;
}

void MediaOptions::deactivate()
{
    Content::deactivate();
    player->optionsActive = false;
}

// The hub is copied into the base, not moved, because the body still needs it. The fields must be
// set before setComponents, which dereferences player and builds its labels and buttons from the
// titles and actions.
AudioOptions::AudioOptions(Rectf& parent, Rectf& clip, std::shared_ptr<MediaPlayback> hub)
    : MediaOptions(parent, clip, hub)
{
    player = &hub->getAudioPlayer();
    isAudio = true;
    title = "Audio";
    lowerTitle = "audio";
    loadAction = action::LoadAudio;
    unloadAction = action::RemoveAudio;
    setComponents();
}

AudioOptions::~AudioOptions() = default;

VideoOptions::VideoOptions(Rectf& parent, Rectf& clip, std::shared_ptr<MediaPlayback> hub)
    : MediaOptions(parent, clip, hub)
{
    player = &hub->getVideoPlayer();
    title = "Video";
    lowerTitle = "video";
    loadAction = action::LoadVideo;
    unloadAction = action::RemoveVideo;
    setComponents();
}

VideoOptions::~VideoOptions() = default;

} // namespace ks
