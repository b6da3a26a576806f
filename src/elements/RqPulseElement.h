#pragma once
// A fixed 24 ms pattern (dark, a short white flash, dark, the colour) repeated every `period` ms.
#include "elements/AbstractElement.h"

namespace ks {

class RqPulseElement : public AbstractElement {
public:
    RqPulseElement();
    // Throws std::invalid_argument "Period must be >= 24." for a period below 24.
    RqPulseElement(Color color, int period);
    ~RqPulseElement() override;

    static std::shared_ptr<RqPulseElement> getDefault();
    // Stores the colour and renders at once.
    void setColor(Color newColor);
    // Throws below 24 and then changes nothing; else `spacing` becomes period - 24.
    void setPeriod(int value);

    std::shared_ptr<AbstractElement> clone() const override;
    bool hasSameParams(const AbstractElement* other) const override;
    bool isEqual(const std::shared_ptr<AbstractElement>& other) const override;
    Color getColorStart() const override { return color; }
    Color getColorEnd() const override { return color; }
    void renderTexture() override;
    void draw(const DeviceSegment& segment, Rectf trackRect, float offset, float alpha) override;
    void drawAtOffset(const vec2& origin, int32_t timeOffset, const DeviceSegment& segment, float height, float alpha,
                      float gray) override;
    gl::TextureRef getTexture() override;
    Surface getSurface(const DeviceSegment& segment) override;
    std::string getQsfScript(const std::string& output) override;
    double getColumnCount(const DeviceSegment& segment) override { return columns; }
    void segmentChanged(const DeviceSegment& previous, const DeviceSegment& current) override;
    // One column per millisecond.
    double getScaleMicroS(const DeviceSegment& segment) override;
    bool checkChanged() override;

    Color color;
    int32_t period = 30;
    Color lastColor;
    int32_t lastPeriod = 30;
    int32_t columns = 24;

private:
    void init();
};

} // namespace ks
