#pragma once
// The bars of the configurator's outputs page that picture a device's LED buffer: the whole
// buffer ("Resolution: "), its split between side A and side B, and where one segment of an
// output lies in it. The size and segment bars are painted by a hue-gradient shader whose phase
// the page owns and every hovered bar advances, so all bars move together and a segment shows
// the colours of the buffer bar over the same LEDs. Each bar follows the model's integers it is
// bound to and lays itself out again when one changes. A buffer of 0 or fewer LEDs has no scale:
// the bars are drawn empty. Main thread only; the bound integers must outlive the bars.
#include "ui/UiComponent.h"

#include "fw/Texture.h"

#include <string>
#include <vector>

namespace ks {

class BufferIndicator : public UiComponent {
public:
    struct Format {
        int align = 0;
        int verticalAlign = 0;
        float width = 442.0f;
    };

    BufferIndicator(Rectf& parentRect, Rectf& clipRect, vec2 offset, const Format& format, float* huePhase);
    ~BufferIndicator() override;

    // While visible: hovered is whether the mouse lies on the indicator.
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;

    // While hovered, the shared phase moves on by 0.005, wrapping below 1.
    void advanceHue();

    Rectf barRect;
    float barHeight = 4.0f;
    float width = 442.0f;
    float hueScale = 1.2f;
    bool hovered = false;
    float* huePhase = nullptr;

protected:
    // Flushes the batch, then paints `rect` with the gradient shader.
    static void drawGradient(const Rectf& rect, float hueOffset, float scale);
    // The bar: (0, 0, width, 4) at the component's corner + `offset`.
    void placeBar(vec2 offset);
};

class BufferSizeIndicator : public BufferIndicator {
public:
    BufferSizeIndicator(Rectf& parentRect, Rectf& clipRect, vec2 offset, int& bufferSize, float& huePhase,
                        const Format& format);
    ~BufferSizeIndicator() override;

    void update() override;
    void draw() override;
    void resize() override;

    int* bufferSize = nullptr;
    int lastBufferSize = 0;
    std::string text;
};

class BufferAbIndicator : public BufferIndicator {
public:
    BufferAbIndicator(Rectf& parentRect, Rectf& clipRect, vec2 offset, int& bufferSize, int& abPosition, int& abType,
                      const Format& format);
    ~BufferAbIndicator() override;

    void update() override;
    void draw() override;
    void resize() override;

    static const ColorA sideA;
    static const ColorA sideB;

    int* bufferSize = nullptr;
    int* abPosition = nullptr;
    int* abType = nullptr;
    int lastBufferSize = 0;
    int lastAbPosition = 0;
    int lastAbType = 0;
    // x ranges relative to the bar's left edge, in colour order.
    std::vector<Rectf> parts;
};

class BufferSegmentIndicator : public BufferIndicator {
public:
    BufferSegmentIndicator(Rectf& parentRect, Rectf& clipRect, vec2 offset, int& bufferSize, int& from, int& to,
                           int segmentIndex, float& huePhase, const Format& format);
    ~BufferSegmentIndicator() override;

    void update() override;
    void draw() override;
    void resize() override;

    // The shader's offset and scale that put the segment's gradient on the buffer's scale.
    float segmentHueOffset() const;
    float segmentHueScale() const;

    int* bufferSize = nullptr;
    int* from = nullptr;
    int* to = nullptr;
    int lastBufferSize = 0;
    int lastFrom = 0;
    int lastTo = 0;
    int segmentIndex = 0;
    float height = 18.0f;
    float segmentWidth = 0.0f;
    float segmentX = 0.0f;
    Rectf segmentRect;
    Rectf chipRect;
};

} // namespace ks
