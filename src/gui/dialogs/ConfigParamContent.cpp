/*
 * Builds a single column of controls by moving a cursor down, each row shown only if the device's
 * settings support it, and ties the controls to fields of the model or of the page. setComponents
 * drops the old column and builds a new one. Between builds, update refreshes the label texts in
 * place, switches the date entry and the brightness warning, and measures the page again when the
 * summary changes. draw puts that summary at the cursor, which therefore has to stay where the
 * last build left it.
 */
#include "gui/dialogs/ConfigParamContent.h"

#include "comm/remote/RqFactorySettings.h"
#include "core/Developer.h"
#include "draw/Draw.h"
#include "gui/ConfigStatusIndicator.h"
#include "ui/AssetTexture.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/Combobox.h"
#include "ui/Drawables.h"
#include "ui/Fader.h"
#include "ui/ImgButton.h"
#include "ui/SimpleText.h"
#include "ui/TextArray.h"
#include "ui/TextArrayNumeric.h"
#include "utils/SerialUtils.h"

#include <ctime>
#include <iomanip>
#include <sstream>
#include <utility>

namespace ks {

namespace {

const ColorA pageGrey(0.159f, 0.159f, 0.159f, 1.0f);
const ColorA fieldGrey(0.2421f, 0.2421f, 0.2578f, 1.0f);
const ColorA black(0.0f, 0.0f, 0.0f, 1.0f);
const ColorA amber(1.0f, 0.752f, 0.0f, 1.0f);
// Distance from one row to the next; the usual control is 20 high, which leaves a gap of 10. The
// upward offset of "Auto off:" in setComponents relies on this value.
constexpr float rowStep = 30.0f;

// Label, unit and tooltip are left to the caller, which sets them on the returned format before it
// creates the field.
TextArray::Format fieldFormat(vec2 size, int maxLength, int textAlign, const ColorA& background)
{
    TextArray::Format format;
    format.setSize(size)
        .setAlign(0)
        .setVerticalAlign(0)
        .setTextAlign(textAlign)
        .setMaxLength(maxLength)
        .setColor(background)
        .setColorFocused(black);
    return format;
}

ToolbarMenu::Format listFormat(const std::string& tooltip)
{
    ToolbarMenu::Format format;
    format.hAlign = 0;
    format.vAlign = 0;
    format.tooltip = tooltip;
    format.height = 20.0f;
    // The drop-down takes its minimum width as each item's side margin.
    format.minWidth = 4.0f;
    format.setColorBackground(Color(0.2421f, 0.2421f, 0.2578f)).setColorHighlight(Color(0.442f, 0.442f, 0.458f));
    return format;
}

SimpleText::Format captionFormat(const std::string& tooltip = {})
{
    SimpleText::Format format;
    format.tooltip = tooltip;
    return format;
}

// The picture is created on the first call instead of at program start, and every rebuild of the
// page then shares it.
AssetTexture& warningPicture()
{
    static AssetTexture picture("warning.png");
    return picture;
}

} // namespace

const std::string ConfigParamContent::warningTooltip =
    "Large number of LEDs used - increasing\nthe brightness setting might overload\nthe chip and shut it down.";

// Creates no controls besides the status indicator, which is made once and added again by each
// build; the rest waits for setComponents. Until then the page counts as tall as the window.
ConfigParamContent::ConfigParamContent(Rectf& contentRect_, Rectf& windowRect_,
                                       std::shared_ptr<ConfigParamControl> model_)
    : Content(contentRect_, windowRect_), model(std::move(model_)), contentHeight(windowRect_.getHeight())
{
    background = pageGrey;
    ConfigStatusIndicator::Format lines;
    lines.align = 0;
    lines.verticalAlign = 0;
    lines.lineCount = 5;
    lines.lineHeight = 18.0f;
    lines.width = 200.0f;
    lines.drawBackground = false;
    lines.backgroundColor = pageGrey;
    statusIndicator = std::make_shared<ConfigStatusIndicator>(contentRect, viewRect, vec2(0.0f), model->messages, lines);
}

ConfigParamContent::~ConfigParamContent()
{
    productDateComponents.clear();
    deviceNameField.reset();
    brightnessFader.reset();
    warningButton.reset();
    statusIndicator.reset();
    model.reset();
}

// False both without settings and while the parameters are still being read. setComponents relies
// on a true result meaning that the settings pointer is not null.
bool ConfigParamContent::settingsLoaded() const
{
    return model->factorySettings && model->factorySettings->paramsLoaded;
}

void ConfigParamContent::setComponents()
{
    // The members hold references of their own to some of these controls, so clearing the list
    // alone would keep the old ones alive. A control that the new build leaves out stays null,
    // which update and the name callback check for.
    components.clear();
    productDateComponents.clear();
    deviceNameField.reset();
    warningButton.reset();
    brightnessFader.reset();
    cursor = vec2(40.0f, 20.0f);
    const auto& settings = model->factorySettings;
    const bool loaded = settingsLoaded();
    // True only with loaded settings. Each use of reported stands behind outputMap or loaded,
    // because it dereferences the settings pointer without a check.
    const bool outputMap = loaded && settings->hasSegmentParams();
    const auto add = [this](const std::shared_ptr<UiComponent>& component) { components.push_back(component); };
    // A control is offered only for a parameter the device reported: a write to any other is lost.
    const auto reported = [&](const char* key) { return settings->hasParam(key); };
    const auto caption = [&](const std::string& text, vec2 offset, const std::string& tooltip = {}) {
        add(std::make_shared<SimpleText>(contentRect, viewRect, cursor + offset, text, captionFormat(tooltip)));
    };

    if (outputMap && reported("ustr")) {
        auto nameFormat = fieldFormat(vec2(60.0f, 20.0f), 32, 0, fieldGrey);
        nameFormat.setText("Device name:");
        deviceNameField = std::make_shared<TextArray>(contentRect, viewRect, cursor + vec2(3.0f, 0.0f), nameFormat);
        deviceNameField->setText(model->deviceName);
        // The name is handed over with setText and stored back here, so an edit reaches the model
        // when editing finishes. The callback goes through the member and thus sees the field of
        // the current build.
        deviceNameField->callbackFinished = [this] {
            if (deviceNameField)
                model->deviceName = deviceNameField->getText();
        };
        add(deviceNameField);
        cursor.y += rowStep;
    }
    if (outputMap && reported("ls0-tp")) {
        caption("LED strip:", vec2(26.0f, 4.0f));
        auto leds = std::make_shared<Combobox<int>>(contentRect, viewRect, cursor + vec2(90.0f, 0.0f), model->ledType,
                                                    listFormat(""));
        // The number is the value stored in ledType and the position is only the menu order:
        // WS2813 comes sixth but stores 2. Reordering entries is harmless, renumbering them is
        // not.
        for (const auto& [label, value] : {std::pair<const char*, int>{"APA102", 3}, {"WS2812", 1}, {"WS2812-invRG", 4},
                                           {"WS2812-GBR", 5}, {"WS2812-invGB", 6}, {"WS2813", 2}, {"WS2816", 7}})
            leds->addOption(label, value, true);
        add(leds);
        cursor.y += rowStep;
    }
    if (outputMap && reported("ab-pos")) {
        caption("AB type:", vec2(34.0f, 4.0f), model->abDescription);
        auto ab = std::make_shared<Combobox<int>>(contentRect, viewRect, cursor + vec2(90.0f, 0.0f), model->abType,
                                                  listFormat(model->abDescription));
        for (const auto& [label, value] :
             {std::pair<const char*, int>{"A|B", 0}, {"BA|AB", 1}, {"AB|BA", 2}, {"AB|AB", 3}})
            ab->addOption(label, value, true);
        add(ab);
        cursor.y += rowStep;

        auto splitFormat = fieldFormat(vec2(45.0f, 20.0f), 3, 2, fieldGrey);
        splitFormat.setText("AB split point:").setUnitLabel("px").setTooltip(model->abDescription);
        auto split = std::make_shared<TextArrayNumeric<int>>(contentRect, viewRect, cursor + vec2(3.0f, 0.0f),
                                                             model->abPosition, 0, 599, splitFormat);
        // The field itself accepts 0 to 599, whatever the buffer's size, so the entry is narrowed
        // here to leave at least one pixel on each side. With a buffer of 100, an entry of 250
        // becomes 99 and 0 becomes 1. The lower limit is applied last, so a buffer of 0 or 1 still
        // gives 1.
        split->callbackFinished = [this] {
            model->abPosition = std::max(1, std::min(model->abPosition, model->bufferSize - 1));
        };
        add(split);
        cursor.y += rowStep;
    }
    if (outputMap && reported("brcfg")) {
        Fader<double>::Format fader;
        fader.setLabel("Brightness:")
            .setUnitLabel("%")
            .setTextMinMax(0.0f, 100.0f)
            .setRoundingPrecision(0)
            .setScaleBreakpoints({0.0f, 100.0f})
            .setIncrementVals(1.0, 10.0)
            .setTextHorizontalOffset(16.0f)
            .setSize(vec2(200.0f, 32.0f));
        brightnessFader = std::make_shared<Fader<double>>(contentRect, viewRect, cursor, model->brightness, fader);
        add(brightnessFader);
        // The button keeps only a weak reference, so it does not prolong the model's life, and a
        // click after the model is gone does nothing.
        std::weak_ptr<ConfigParamControl> weak = model;
        warningButton = std::make_shared<ImgButton>(
            contentRect, viewRect,
            [weak] {
                if (auto m = weak.lock())
                    m->limitBrightness();
            },
            cursor + vec2(179.0f, 13.0f),
            std::shared_ptr<DrawableBase>(TextureIcon::withTexture(warningPicture().get())),
            Button::Format()
                .setSize(vec2(18.0f, 18.0f))
                .setTooltip(warningTooltip)
                .setColor(pageGrey)
                .setColorHover(pageGrey)
                .setColorPressed(pageGrey)
                .setColorText(amber));
        add(warningButton);
        // The fader is 32 high, taller than a normal row step, so it takes a step of its own.
        cursor.y += 45.0f;
    }
    if (outputMap) {
        CheckBox::Format advanced;
        advanced.text = "Advanced:";
        add(std::make_shared<CheckBox>(contentRect, viewRect, cursor + vec2(21.0f, 0.0f), model->showAdvanced,
                                       advanced));
        cursor.y += rowStep;
    }

    if (loaded && reported("w2sleep")) {
        CheckBox::Format autoOff;
        autoOff.text = "Auto off:";
        autoOff.tooltip = "Automatically enter silent mode\nafter 30 min of inactivity and\nturn off after 4 hours.";
        // With an output map the cursor has already passed the "Advanced:" row, so the box goes 30
        // back up and to the right of it. Without one it gets a row of its own, and only then does
        // the cursor move on.
        add(std::make_shared<CheckBox>(contentRect, viewRect, cursor + (outputMap ? vec2(120.0f, -30.0f) : vec2(31.0f, 0.0f)),
                                       model->autoOff, autoOff));
        if (!outputMap)
            cursor.y += rowStep;
    }

    // The label shows this member, so update can change the text later without a rebuild.
    runTimeText = settings ? settings->getRunTimePanelText() : std::string();
    add(std::make_shared<SimpleText>(contentRect, viewRect, cursor + vec2(27.0f, 4.0f), runTimeText,
                                     SimpleText::Format()));
    cursor.y += rowStep;

    // Each build puts today's date back into the entry, so a date typed but not yet sent with
    // "Set" is lost when the page is rebuilt.
    loadCurrentDate();
    productDateText = settings ? settings->getProductDateText() : std::string();
    add(std::make_shared<SimpleText>(contentRect, viewRect, cursor + vec2(5.0f, 4.0f), productDateText,
                                     SimpleText::Format()));
    const auto dateField = [&](int& bound, vec2 offset, vec2 size, int maxLength, const std::string& tooltip, int low,
                               int high) {
        auto format = fieldFormat(size, maxLength, 2, ColorA(0.08f, 0.08f, 0.08f, 1.0f));
        format.setTooltip(tooltip);
        return std::make_shared<TextArrayNumeric<int>>(contentRect, viewRect, cursor + offset, bound, low, high, format);
    };
    auto day = dateField(productDay, vec2(90.0f, 0.0f), vec2(20.0f, 20.0f), 2, "Day", 1, 31);
    auto month = dateField(productMonth, vec2(115.0f, 0.0f), vec2(20.0f, 20.0f), 2, "Month", 1, 12);
    auto year = dateField(productYear, vec2(140.0f, 0.0f), vec2(40.0f, 20.0f), 4, "Year", 2000, 2099);
    std::weak_ptr<ConfigParamControl> weakModel = model;
    auto set = std::make_shared<Button>(
        contentRect, viewRect,
        [this, weakModel] {
            if (auto m = weakModel.lock())
                m->setProductDate(productYear, productMonth, productDay);
        },
        cursor + vec2(185.0f, 0.0f),
        Button::Format()
            .setText("Set")
            .setSize(vec2(25.0f, 20.0f))
            .setAlign(0)
            .setVerticalAlign(0)
            .setColor(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
            .setColorHover(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
            .setColorPressed(pageGrey));
    // These are listed twice: in components to be drawn and updated, and here to be shown or
    // hidden as a group. They start hidden, and update reveals them once the loaded settings turn
    // out to have no product date.
    productDateComponents = {year, month, day, set};
    for (const auto& component : productDateComponents) {
        add(component);
        component->hide();
    }
    cursor.y += rowStep;

    add(std::make_shared<SimpleText>(contentRect, viewRect, cursor + vec2(21.0f, 4.0f), model->configFileText,
                                     SimpleText::Format()));
    cursor.y += rowStep;

    // Five lines of 18 need 90 points. Inside the column they are given 154 and push the summary
    // down. Otherwise they sit 121 above the view's lower edge, at 479 in a view 600 high, and the
    // cursor stays, so the summary follows the file name directly.
    if ((Developer::configShowParams && model->showAdvanced) || (loaded && !outputMap)) {
        statusIndicator->setOffset(cursor);
        cursor.y += 154.0f;
    } else {
        statusIndicator->setOffset(vec2(40.0f, viewRect.getHeight() - 121.0f));
    }
    add(statusIndicator);

    // Measured after the last cursor move, since the page height is counted from the cursor.
    summaryText = model->summaryText;
    measureSummary();
    // The new components need a layout in either case: through the page's own resize when its
    // height has changed, otherwise one by one.
    if (contentHeight != contentRect.getHeight())
        resize();
    else
        for (const auto& component : components)
            component->resize();
    dirty = true;
}

// Needs the cursor at the end of the column. With the cursor at 400 and a text 60 high, the
// summary takes 90 and the page becomes 490 tall. As the cursor outlives the build, update can
// call this without building again.
void ConfigParamContent::measureSummary()
{
    summaryHeight = Draw::textWidth(summaryText, 13.0f).y + 30.0f;
    contentHeight = cursor.y + summaryHeight;
}

void ConfigParamContent::update()
{
    if (!active)
        return;
    // The copy in summaryText limits measuring and layout to the frames in which the text really
    // changed.
    if (summaryText != model->summaryText) {
        summaryText = model->summaryText;
        measureSummary();
        resize();
    }
    const auto& settings = model->factorySettings;
    if (settings) {
        runTimeText = settings->getRunTimePanelText();
        productDateText = settings->getProductDateText();
        // A known date hides the entry, and a missing one shows it only once the parameters are
        // loaded. Before that the entry stays as it was, so it does not flash up while the device
        // is still being read.
        if (!settings->isProductDateNotSet()) {
            for (const auto& component : productDateComponents)
                component->hide();
        } else if (settings->paramsLoaded) {
            for (const auto& component : productDateComponents)
                component->show();
        }
    }
    const bool over = model->isOverLedLimit();
    // Both controls are null when the device did not report its brightness parameter.
    if (warningButton)
        warningButton->setHidden(!over);
    if (brightnessFader)
        brightnessFader->updateWarning(over);
    for (const auto& component : components)
        component->update();
}

// Takes contentHeight as it stands, so measureSummary has to run first whenever the cursor or the
// summary has changed.
void ConfigParamContent::resize()
{
    size = vec2(viewRect.getWidth(), contentHeight);
    Content::resize();
}

void ConfigParamContent::draw()
{
    if (!active)
        return;
    Draw::rect(viewRect, background);
    for (const auto& component : components)
        component->draw();
    // The summary is not a component. It is placed relative to contentRect so that it moves with
    // the page, and its room comes from measureSummary, which has to use the same font size of 13.
    if (!model->summaryText.empty())
        Draw::text(model->summaryText, contentRect.getUpperLeft() + cursor, ColorA(1.0f, 1.0f, 1.0f, 1.0f), 0, 13.0f);
}

// Formats the local time as year-month-day hour:minute:second and splits it at space, dash and
// colon. That gives six parts, of which the first three are kept; any other count leaves the entry
// unchanged.
void ConfigParamContent::loadCurrentDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local))
        return;
    std::ostringstream text;
    text << std::put_time(&local, "%F %T");
    const auto parts = utils::split(text.str(), " -:");
    if (parts.size() != 6)
        return;
    productYear = utils::safeStoi(parts[0], 0);
    productMonth = utils::safeStoi(parts[1], 0);
    productDay = utils::safeStoi(parts[2], 0);
}

} // namespace ks
