#pragma once
// The newest status lines of one ConfigMessageQueue, stacked upwards from the bottom edge of the
// widget: the newest at the bottom, older ones fading, each coloured by its kind (1 green,
// 2 red, any other white), with a title above them. Long lines wrap at spaces to the widget's
// width. While visible it also keeps the queue short, dropping the oldest lines beyond its line
// count. Used by the OSC dialog and the device configurator's parameters page. Main thread only;
// other threads may push to the queue at any time, and the queue's mutex is never held while
// text is measured or drawn.
#include "ui/UiComponent.h"

#include "fw/Color.h"

#include <memory>
#include <string>
#include <vector>

namespace ks {

class ConfigMessageQueue;

class ConfigStatusIndicator : public UiComponent {
public:
    struct Format {
        int align = 0;
        int verticalAlign = 0;
        int lineCount = 5;
        float lineHeight = 18.0f;
        float width = 300.0f;
        bool drawBackground = false;
        ColorA backgroundColor{0.08f, 0.08f, 0.08f, 1.0f};
        std::string title;
    };

    // One line as drawn: a piece of a queue line and the kind of that line.
    struct DisplayLine {
        std::string text;
        int kind = 0;
    };
    // Where draw() puts a text.
    struct DrawnText {
        std::string text;
        vec2 baseline;
        ColorA color;
    };

    ConfigStatusIndicator(Rectf& parentRect, Rectf& clipRect, vec2 offset,
                          std::shared_ptr<ConfigMessageQueue> messages, const Format& format);
    ~ConfigStatusIndicator() override;

    // While visible: drops the oldest queue lines beyond lineCount.
    void update() override;
    void draw() override;
    // (lineCount + 1) lines high, width wide; then placed by the alignment.
    void resize() override;
    // Dirty, or the queue changed since the last call.
    bool newRender() override;

    // The display lines of the queue as it is now, bottom-up: element 0 is the last piece of the
    // newest line.
    std::vector<DisplayLine> buildLines() const;
    // The texts draw() draws, bottom-up, the title last; empty while not visible.
    std::vector<DrawnText> layoutTexts();
    static ColorA kindColor(int kind);

    std::shared_ptr<ConfigMessageQueue> messages;
    std::string title;
    int lineCount = 5;
    float lineHeight = 18.0f;
    float width = 300.0f;
    bool drawBackground = false;
    ColorA backgroundColor{0.08f, 0.08f, 0.08f, 1.0f};
};

} // namespace ks
