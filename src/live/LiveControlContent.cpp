/*
 * Ties the panel's widgets to the live model and the remotes. Most widgets call a handler that
 * writes the model, builds a text from it and sends it; the colour editor writes the segment
 * directly, and update() finds the change by comparing with lastColor. A handler that changes the
 * colour or the current segment therefore has to set lastColor itself, or update() would send the
 * same program again. The widgets hold references into one segment, so a switch of the current
 * segment must be followed by bindCurrentSegment().
 */
#include "live/LiveControlContent.h"

#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "core/Constants.h"
#include "live/FavoriteSelector.h"
#include "live/LiveControlVariables.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/ColorEdit.h"
#include "ui/Combobox.h"
#include "ui/DynamicModeSelector.h"
#include "ui/SetIntSelector.h"
#include "ui/SimpleText.h"
#include "ui/TextArrayNumeric.h"
#include "ui/WindowSwitch.h"

#include "fw/Log.h"

#include <utility>

namespace ks {

namespace {

// The random step's duration: reports every committed change of the value.
class DurationField : public TextArrayNumeric<float> {
public:
    using TextArrayNumeric<float>::TextArrayNumeric;

    void commitText() override
    {
        // Taken first because the base commit works on the value in place. Entering the same
        // number again is no change, so it sends nothing.
        const float before = *value;
        TextArrayNumeric<float>::commitText();
        if (*value != before && onChange)
            onChange();
    }

    std::function<void()> onChange;
};

Button::Format bigButtonFormat()
{
    Button::Format f;
    f.setSize(vec2(126.0f, 40.0f))
        .setColor(ColorA(colDialogGround, 1.0f))
        .setColorHover(ColorA(colGrey44, 1.0f))
        .setColorPressed(ColorA(colAccent, 1.0f));
    return f;
}

ValueSelector::Format selectorFormat(const std::string& title, vec2 cell)
{
    ValueSelector::Format f;
    f.title = title;
    f.buttonSize = cell;
    f.spacing = 3.0f;
    return f;
}

} // namespace

LiveControlContent::LiveControlContent(Rectf& contentRect_, Rectf& viewRect_, std::shared_ptr<DeviceList> devices_,
                                       std::shared_ptr<LiveControlVariables> variables_)
    : Content(contentRect_, viewRect_), devices(std::move(devices_)), variables(std::move(variables_))
{
    background = ColorA(colBackground, 1.0f);
    LiveControlVariables& model = *variables;
    // The model's constructor puts a segment in the list, so this is not null. The widgets below
    // keep references into the object, which the model's own shared pointers keep alive.
    LiveControlSegment& segment = *model.getCurrentSegment();
    // Starting out equal keeps the first update from sending a program that nobody chose.
    lastColor = segment.color;

    Button::Format buttons = bigButtonFormat();
    components.push_back(std::make_shared<Button>(contentRect, viewRect, [this] { blackout(); }, vec2(178.0f, 40.0f),
                                                  Button::Format(buttons).setText("BLACKOUT")));
    components.push_back(std::make_shared<Button>(contentRect, viewRect, [this] { standby(); }, vec2(48.0f, 40.0f),
                                                  Button::Format(buttons).setText("STANDBY")));

    SimpleText::Format caption;
    caption.fontSize = 13.0f;
    components.push_back(
        std::make_shared<SimpleText>(contentRect, viewRect, vec2(48.0f, 224.0f), std::string("Dynamic modes:"), caption));
    components.push_back(std::make_shared<WindowSwitch>(contentRect, viewRect, [this](int) { sendRandom(); }, 1,
                                                        model.randomActive, vec2(48.0f, 251.0f),
                                                        Button::Format(buttons).setText("RANDOM")));
    components.push_back(
        std::make_shared<SimpleText>(contentRect, viewRect, vec2(184.0f, 264.0f), std::string("Variant:"), caption));

    auto variant = std::make_shared<Combobox<int>>(contentRect, viewRect, vec2(237.0f, 261.0f), model.randomVariant,
                                                   ToolbarMenu::Format());
    // Picking a variant, or changing the duration below, sends the random text even while RANDOM
    // is off, and so turns it on.
    for (const auto& [label, value] : {std::pair{"A+B", 1}, std::pair{"A/B", 2}, std::pair{"Mixed", 3}})
        variant->addOption(label, value, true)->callbacks.push_back([this] { sendRandom(); });
    components.push_back(variant);

    TextArray::Format durationFormat;
    durationFormat.setSize(vec2(45.0f, 20.0f))
        .setAlign(0)
        .setTextAlign(2)
        .setMaxLength(5)
        .setText("Duration:")
        .setTooltip("sec");
    auto duration = std::make_shared<DurationField>(contentRect, viewRect, vec2(316.0f, 261.0f),
                                                    model.randomDuration, 0.01f, 1000.0f, durationFormat);
    duration->onChange = [this] { sendRandom(); };
    components.push_back(duration);

    ColorEdit::Format colorFormat;
    colorFormat.width = 188.0f;
    colorFormat.showPreview = false;
    colorFormat.showHistory = false;
    colorFormat.showFavorites = false;
    colorFormat.fieldWidth = 28.0f;
    colorFormat.fieldSpacing = 3.0f;
    colorFormat.rgbTextAlign = 2;
    colorEdit = std::make_shared<ColorEdit>(contentRect, viewRect, vec2(316.0f, 19.0f), segment.color, colorFormat);
    components.push_back(colorEdit);

    favoriteColorSelector = std::make_shared<FavoriteColorSelector>(
        contentRect, viewRect, [this](Color c) { chooseFavoriteColor(c); }, segment.color, vec2(525.0f, 275.0f),
        selectorFormat("Favorite colors: ", vec2(40.0f, 40.0f)));
    components.push_back(favoriteColorSelector);
    // Bound to the model's list itself, not to one segment: setABmode refills that list in place,
    // so this selector needs no rebinding when the current segment changes.
    favoriteModeSelector = std::make_shared<FavoriteModeSelector>(
        contentRect, viewRect, [this](LiveControlSegmentList l) { chooseFavoriteMode(l); }, model.segments,
        vec2(525.0f, 403.0f), variables, selectorFormat("Favorite modes: ", vec2(40.0f, 40.0f)));
    components.push_back(favoriteModeSelector);

    auto onMode = [this](int mode) { chooseDynamicMode(mode); };
    dynamicModeSelector = std::make_shared<DynamicModeSelector>(contentRect, viewRect, onMode, segment.mode,
                                                                vec2(48.0f, 305.0f), selectorFormat("", vec2(40.0f, 40.0f)));
    components.push_back(dynamicModeSelector);
    compactModeSelector = std::make_shared<CompactDynamicModeSelector>(
        contentRect, viewRect, onMode, segment.mode, vec2(263.0f, 305.0f), selectorFormat("", vec2(40.0f, 40.0f)));
    components.push_back(compactModeSelector);

    components.push_back(std::make_shared<ABmodeSelector>(contentRect, viewRect, [this](int v) { chooseABmode(v); },
                                                          model.ABmode, vec2(48.0f, 96.0f),
                                                          selectorFormat("Active segment:", vec2(40.0f, 40.0f))));

    ValueSelector::Format brightnessFormat = selectorFormat("Brightness %:", vec2(40.0f, 30.0f));
    brightnessFormat.labels = {"10", "20", "40", "60", "80", "100"};
    components.push_back(std::make_shared<SetIntSelector>(contentRect, viewRect,
                                                          [this](int v) { chooseBrightness(v); }, model.brightness,
                                                          vec2(525.0f, 46.0f), brightnessFormat));
    ValueSelector::Format speedFormat = selectorFormat("Speed:", vec2(40.0f, 30.0f));
    speedFormat.labels = {"1", "2", "3", "4", "5", "6", "7", "8"};
    speedSelector = std::make_shared<SetIntSelector>(contentRect, viewRect, [this](int v) { chooseSpeed(v); },
                                                     segment.speed, vec2(525.0f, 128.0f), speedFormat);
    components.push_back(speedSelector);

    CheckBox::Format compactFormat;
    compactFormat.text = "Compact:";
    // Beside the "Dynamic modes:" caption of the selectors it switches; off the colour wheel,
    // whose square it would lie on at (427, 50).
    components.push_back(
        std::make_shared<CheckBox>(contentRect, viewRect, vec2(184.0f, 222.0f), model.compactView, compactFormat));
}

LiveControlContent::~LiveControlContent() = default;

std::vector<std::shared_ptr<RemoteDevice>> LiveControlContent::remotes() const
{
    // Without a device list there are simply no remotes, and the handlers still change the model.
    return devices ? devices->getRemoteDevices() : std::vector<std::shared_ptr<RemoteDevice>>{};
}

void LiveControlContent::update()
{
    // An inactive panel sends nothing and leaves lastColor alone, so a colour changed meanwhile
    // goes out with the first active frame.
    if (!active)
        return;
    // Read afresh every frame, so the flag takes effect whether the check box or loaded settings
    // changed it.
    if (variables->compactView) {
        dynamicModeSelector->hide();
        compactModeSelector->show();
    } else {
        compactModeSelector->hide();
        dynamicModeSelector->show();
    }
    // The colour editor changes the segment in place.
    const Color current = variables->getCurrentSegment()->color;
    // Runs before the widgets' update, so a colour that the wheel writes in that update is found
    // in the next frame. Several changes between two frames end in one program, with the last
    // colour.
    if (current.r != lastColor.r || current.g != lastColor.g || current.b != lastColor.b) {
        lastColor = current;
        KS_LOG_I("Color: " << current);
        sendProgram(variables->buildProgramCommand());
    }
    Content::update();
    // Still that colour after the wheel's update: it goes with the standby. A pick after the
    // standby changed it, and goes in the next frame.
    if (colorBeforeStandby && variables->getCurrentSegment()->color == *colorBeforeStandby)
        lastColor = *colorBeforeStandby;
    // Valid for one update only; kept longer, it could hold back the same colour picked again
    // later.
    colorBeforeStandby.reset();
}

void LiveControlContent::sendProgram(const std::string& text)
{
    // Cleared even when there are no remotes, because the RANDOM button shows this flag and
    // chooseSpeed decides by it.
    variables->randomActive = 0;
    for (const auto& remote : remotes())
        remote->sendRemotePlayerProgram(text);
}

void LiveControlContent::sendRandom()
{
    variables->randomActive = 1;
    for (const auto& remote : remotes())
        remote->sendRemotePlayerRandom(variables->buildRandomCommand());
}

void LiveControlContent::sendBrightness()
{
    for (const auto& remote : remotes())
        remote->sendLiveProgram(variables->brightness);
}

void LiveControlContent::bindCurrentSegment()
{
    // Call this after the model has switched. Until then the widgets would go on editing the
    // previous segment, which still exists, so the mistake would show only as changes landing in
    // the wrong place.
    LiveControlSegment& segment = *variables->getCurrentSegment();
    dynamicModeSelector->setValueRef(segment.mode);
    compactModeSelector->setValueRef(segment.mode);
    speedSelector->setValueRef(segment.speed);
    favoriteColorSelector->setColorReference(segment.color);
    colorEdit->bindColor(segment.color);
}

void LiveControlContent::blackout()
{
    for (const auto& remote : remotes())
        remote->muteGroup();
}

void LiveControlContent::standby()
{
    // A colour picked before the standby and not yet sent would restart the player the standby
    // ends: the panel keeps it for the next program. A pick on the wheel in this frame is written
    // only by its update.
    lastColor = variables->getCurrentSegment()->color;
    // Say red was sent last and green is waiting in the wheel. lastColor is red now, so the next
    // update sends nothing; when the wheel then writes green, it equals this value, lastColor
    // becomes green, and the following frame stays silent too.
    colorBeforeStandby = colorEdit->wheel->nextColor();
    for (const auto& remote : remotes())
        remote->stopLivePlayer();
}

void LiveControlContent::chooseABmode(int mode)
{
    // The order matters: binding and lastColor both read the segment that the new mode makes
    // current. With A blue and B magenta, going from 1 to 2 changes the current colour, and
    // without the new lastColor update() would send a second program.
    variables->setABmode(mode);
    bindCurrentSegment();
    lastColor = variables->getCurrentSegment()->color;
    KS_LOG_I("AB mode: " << variables->ABmode);
    sendProgram(variables->buildProgramCommand());
}

void LiveControlContent::chooseFavoriteColor(const Color& color)
{
    LiveControlSegment& segment = *variables->getCurrentSegment();
    segment.color = color;
    // The program below already carries this colour, so update() must not see it as new.
    lastColor = color;
    KS_LOG_I("Color: " << segment.color);
    sendProgram(variables->buildProgramCommand());
}

void LiveControlContent::chooseFavoriteMode(const LiveControlSegmentList& favorite)
{
    // Copies the pointers, not the segments. Applying may clear and refill the model's own list,
    // so the favourite must not depend on a list that changes during the call.
    const LiveControlSegmentList copy = favorite;
    // Applying can switch between one and two segments, so the widgets are bound and lastColor is
    // read only afterwards.
    sendProgram(variables->applyFavoriteMode(copy));
    bindCurrentSegment();
    const LiveControlSegment& segment = *variables->getCurrentSegment();
    lastColor = segment.color;
    KS_LOG_I("Color: " << segment.color << " Dynamic mode: " << segment.mode << " Speed: " << segment.speed);
}

void LiveControlContent::chooseDynamicMode(int mode)
{
    // The same segment stays current and its colour is untouched, so neither rebinding nor
    // lastColor is needed. Sending the program ends RANDOM.
    variables->getCurrentSegment()->mode = mode;
    KS_LOG_I("Dynamic mode: " << mode);
    sendProgram(variables->buildProgramCommand());
}

void LiveControlContent::chooseSpeed(int speed)
{
    variables->getCurrentSegment()->speed = speed;
    KS_LOG_I("Speed: " << speed);
    // The random text carries the speed too, so a running random program is restarted with the new
    // speed instead of being replaced by a plain one.
    if (variables->randomActive == 1)
        sendRandom();
    else
        sendProgram(variables->buildProgramCommand());
}

void LiveControlContent::chooseBrightness(int brightness)
{
    variables->brightness = brightness;
    KS_LOG_I("Brightness: " << brightness);
    // Sent alone rather than within a program text, which would end a running RANDOM. Later texts
    // take the new value from the model.
    sendBrightness();
}

} // namespace ks
