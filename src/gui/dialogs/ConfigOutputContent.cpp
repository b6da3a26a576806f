/*
 * Lays out the outputs page in one pass of a cursor that moves down: two buffer bars, then for
 * each output its name, a row of fields and a bar per segment, and last a button that adds or
 * removes an output. The number fields are bound to integers inside the shared model, so a commit
 * changes the model directly and the field's callback then brings the value back into range.
 * Buttons that add or remove something call only the model; the page shows the result after
 * setComponents() runs again, which the dialog does when the model reports a change.
 */
#include "gui/dialogs/ConfigOutputContent.h"

#include "comm/remote/RqFactorySettings.h"
#include "draw/UiTextures.h"
#include "gui/BufferIndicators.h"
#include "ui/Button.h"
#include "ui/Drawables.h"
#include "ui/ImgButton.h"
#include "ui/SimpleText.h"
#include "ui/TextArrayNumeric.h"

#include <utility>

namespace ks {

namespace {

const ColorA pageGrey(0.159f, 0.159f, 0.159f, 1.0f);
const ColorA hoverGrey(0.44f, 0.44f, 0.44f, 1.0f);
constexpr float sideMargin = 20.0f;
// Indexes are stored from 0, so the highest is one below the LED limit; the fields show them one
// higher.
constexpr int lastIndex = ConfigParamControl::maxOutputLeds - 1;

Button::Format smallButton(int align, vec2 size)
{
    return Button::Format()
        .setSize(size)
        .setAlign(align)
        .setVerticalAlign(0)
        .setColor(pageGrey)
        .setColorPressed(pageGrey)
        .setColorHover(hoverGrey);
}

// Three characters at most, so no typed number exceeds 999; the range given to each field limits
// it further.
TextArray::Format numberField(const std::string& caption)
{
    TextArray::Format format;
    format.setText(caption)
        .setSize(vec2(45.0f, 20.0f))
        .setAlign(1)
        .setVerticalAlign(0)
        .setTextAlign(2)
        .setMaxLength(3)
        .setColor(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f))
        .setColorFocused(ColorA(0.0f, 0.0f, 0.0f, 1.0f));
    return format;
}

SimpleText::Format rightText()
{
    SimpleText::Format format;
    format.align = 1;
    return format;
}

} // namespace

ConfigOutputContent::ConfigOutputContent(Rectf& contentRect_, Rectf& windowRect_,
                                         std::shared_ptr<ConfigParamControl> model_)
    : Content(contentRect_, windowRect_), model(std::move(model_)), contentHeight(windowRect_.getHeight())
{
    background = pageGrey;
}

ConfigOutputContent::~ConfigOutputContent() = default;

void ConfigOutputContent::resize()
{
    // The width follows the view, while the height is what the last setComponents() needed, or the
    // view's height before the first one.
    size = vec2(viewRect.getWidth(), contentHeight);
    Content::resize();
}

void ConfigOutputContent::setComponents()
{
    // The controls go before the outputs, because fields are bound to numbers inside those
    // outputs.
    components.clear();
    shownOutputs.clear();
    cursor = vec2(sideMargin, sideMargin);
    const auto& settings = model->factorySettings;
    // Without loaded segment parameters the page stays empty, with a height of 40: the top margin
    // of 20 plus the 20 added at the end.
    if (settings && settings->paramsLoaded && settings->hasSegmentParams()) {
        BufferIndicator::Format bar;
        bar.align = 0;
        bar.verticalAlign = 0;
        bar.width = indicatorWidth;
        components.push_back(
            std::make_shared<BufferSizeIndicator>(contentRect, viewRect, cursor, model->bufferSize, huePhase, bar));
        cursor.y += 64.0f;
        components.push_back(std::make_shared<BufferAbIndicator>(contentRect, viewRect, cursor, model->bufferSize,
                                                                 model->abPosition, model->abType, bar));
        cursor.y += 80.0f;
        // The page keeps its own list, so the rows on screen still match the outputs they were
        // built from when the model's list changes before the next rebuild.
        shownOutputs = model->outputs;
        for (size_t position = 0; position < shownOutputs.size(); ++position) {
            const auto& output = shownOutputs[position];
            components.push_back(std::make_shared<SimpleText>(contentRect, viewRect, cursor, output->name,
                                                              SimpleText::Format()));
            for (const auto& segment : output->segments) {
                addSegmentRow(output, segment, static_cast<int>(position));
                cursor.y += 23.0f;
                components.push_back(std::make_shared<BufferSegmentIndicator>(
                    contentRect, viewRect, cursor, model->bufferSize, segment->from, segment->to, segment->index,
                    huePhase, bar));
                cursor.y += 30.0f;
            }
            if (model->showAdvanced) {
                // Offsets of right-aligned items count from the right edge, so the caption at 63
                // stands to the left of its number at 37.
                components.push_back(std::make_shared<SimpleText>(contentRect, viewRect, cursor + vec2(63.0f, 1.0f),
                                                                  std::string("Total LEDs:"), rightText()));
                components.push_back(std::make_shared<SimpleText>(contentRect, viewRect, cursor + vec2(37.0f, 1.0f),
                                                                  output->totalText, rightText()));
                cursor.y += 30.0f;
            }
            cursor.y += 10.0f;
        }
        // The callbacks hold the model weakly and leave the page alone: rebuilding it from inside
        // one would destroy the button that is still running it.
        std::weak_ptr<ConfigParamControl> weak = model;
        // Just one of the two buttons exists at a time: up to one output it adds, from two on it
        // removes. The page therefore never offers a third output.
        if (shownOutputs.size() <= 1)
            components.push_back(std::make_shared<Button>(
                contentRect, viewRect,
                [weak] {
                    if (auto m = weak.lock())
                        m->addOutput();
                },
                cursor,
                smallButton(0, vec2(74.0f, 20.0f)).setText("+ Add output").setTooltip("Add digital output")));
        else
            components.push_back(std::make_shared<Button>(
                contentRect, viewRect,
                [weak] {
                    if (auto m = weak.lock())
                        m->removeLastOutput();
                },
                cursor + vec2(388.0f, 0.0f),
                smallButton(0, vec2(57.0f, 20.0f)).setText("- Remove").setTooltip("Remove digital output")));
    }
    // One output with one segment ends at 20 + 64 + 80 + 53 + 10 + 20 = 247, or at 277 in advanced
    // mode, where the total line adds 30.
    cursor.y += 20.0f;
    const float height = cursor.y;
    if (height != contentHeight) {
        contentHeight = height;
        resize();
    } else {
        // With the same height the content size stands, but the new components still have to be
        // placed and drawn.
        for (const auto& component : components)
            component->resize();
        dirty = true;
    }
}

void ConfigOutputContent::addSegmentRow(const ConfigParamControl::OutputRef& output,
                                        const ConfigParamControl::SegmentRef& segment, int outputPosition)
{
    // The left field always holds the smaller index; its caption tells which end it is.
    const bool backwards = segment->to < segment->from;
    // With from = 10 and to = 4 the segment runs backwards: the left field is bound to `to` and
    // reads "End #: 5", the right one to `from` and reads "Start #: 11". Equal ends count as
    // forwards. Bindings and captions are fixed until the next rebuild.
    int& lower = backwards ? segment->to : segment->from;
    int& higher = backwards ? segment->from : segment->to;
    const auto oneBased = NumericAdapter<int>::createOffsetAdapter(1);
    const auto indexField = [&](int& bound, const std::string& caption, vec2 offset) {
        auto field = std::make_shared<TextArrayNumeric<int>>(contentRect, viewRect, cursor + offset, bound, 0, lastIndex,
                                                             numberField(caption), oneBased);
        // A raw pointer, because a shared one inside the field's own callback would keep the field
        // alive forever. The field owns the callback, so the pointer is valid whenever it runs.
        TextArrayNumeric<int>* self = field.get();
        // Capturing `bound` by reference refers to the integer in the segment, not to the
        // parameter, so it stays usable after this call; the captured segment goes with it.
        field->callbackFinished = [self, segment, output, &bound] {
            // An emptied field commits the adapter's value for nothing, -1: the index stays.
            if (bound < 0) {
                // The saved text holds the shown number, one above the index: "12" restores 11. A
                // text that gives no index in range falls back to 0.
                bound = TextArrayNumeric<int>::readNumber(self->savedText) - 1;
                if (bound < 0 || bound > lastIndex)
                    bound = 0;
            }
            // Runs after every commit, restored values included, so the segment is checked against
            // its output each time.
            ConfigParamControl::clampSegment(segment, output, bound);
        };
        components.push_back(field);
    };
    indexField(lower, backwards ? "End #:" : "Start #:", vec2(270.0f, -3.0f));
    components.push_back(std::make_shared<ImgButton>(
        contentRect, viewRect, segment->swapCallback, cursor + vec2(238.0f, -1.0f),
        std::shared_ptr<DrawableBase>(TextureIcon::withTexture(UiTextures::bSwapCols)),
        smallButton(1, vec2(16.0f, 16.0f))));
    indexField(higher, backwards ? "Start #:" : "End #:", vec2(132.0f, -3.0f));

    if (model->showAdvanced) {
        auto count = std::make_shared<TextArrayNumeric<int>>(contentRect, viewRect, cursor + vec2(17.0f, -3.0f),
                                                             segment->count, 0, ConfigParamControl::maxOutputLeds,
                                                             numberField("LEDs:"));
        count->callbackFinished = [segment, output] {
            int total = 0;
            for (const auto& each : output->segments)
                total += each->count;
            // The segment just edited gives up the whole excess: at 100 LEDs with the total 30
            // over the limit it drops to 70. It cannot fall below 0 as long as the other segments
            // alone stay within the limit.
            if (total > ConfigParamControl::maxOutputLeds)
                segment->count -= total - ConfigParamControl::maxOutputLeds;
        };
        components.push_back(count);
        const int segmentCount = static_cast<int>(output->segments.size());
        // Only the row of the last segment carries the add and remove buttons, as segments come
        // and go at the end of the list. They pass the output's position, which is that of the
        // last rebuild.
        if (segment->index == segmentCount - 1) {
            std::weak_ptr<ConfigParamControl> weak = model;
            components.push_back(std::make_shared<Button>(
                contentRect, viewRect,
                [weak](int position) {
                    if (auto m = weak.lock())
                        m->addSegment(position);
                },
                outputPosition, cursor + vec2(0.5f, 0.0f), smallButton(1, vec2(16.0f, 16.0f)).setText("+")));
            // The first segment has no remove button, so an output keeps at least one.
            if (segment->index > 0)
                components.push_back(std::make_shared<Button>(
                    contentRect, viewRect,
                    [weak](int position) {
                        if (auto m = weak.lock())
                            m->removeLastSegment(position);
                    },
                    outputPosition, cursor + vec2(-17.0f, 0.0f), smallButton(1, vec2(16.0f, 16.0f)).setText("-")));
        }
    } else {
        // Outside advanced mode the count is plain text and cannot be edited.
        components.push_back(std::make_shared<SimpleText>(contentRect, viewRect, cursor + vec2(63.0f, 1.0f),
                                                          std::string("LEDs:"), rightText()));
        components.push_back(std::make_shared<SimpleText>(contentRect, viewRect, cursor + vec2(37.0f, 1.0f),
                                                          segment->countText, rightText()));
    }
}

} // namespace ks
