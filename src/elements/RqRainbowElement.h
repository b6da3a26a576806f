#pragma once
// Turns the hue of a base colour once every `period` ms, keeping its saturation and value.
#include "elements/AbstractElement.h"

#include "fw/GlslProg.h"

namespace ks {

class RqRainbowElement : public AbstractElement {
public:
    RqRainbowElement();
    RqRainbowElement(Color colorStart, int period);
    ~RqRainbowElement() override;

    static std::shared_ptr<RqRainbowElement> getDefault();
    // The hue-strip program shared by every rainbow and its option panel; null when it cannot be built.
    static gl::GlslProgRef getHueStripShader();

    // Stores the base colour, derives hue, saturation and value, and renders at once.
    void setColor(Color color);
    // Adopts the segment's colour mode, logging a change.
    void updateColorMode(const DeviceSegment& segment);
    // The period as the arithmetic uses it: a stored period below 1 counts as 1.
    int32_t getUsablePeriod() const;

    std::shared_ptr<AbstractElement> clone() const override;
    bool hasSameParams(const AbstractElement* other) const override;
    bool isEqual(const std::shared_ptr<AbstractElement>& other) const override;
    bool isKeepOrigSize() const override { return keepOrigSize; }
    void renderTexture() override;
    void draw(const DeviceSegment& segment, Rectf trackRect, float offset, float alpha) override;
    gl::TextureRef getTexture() override;
    Surface getSurface(const DeviceSegment& segment) override;
    std::string getQsfScript(const std::string& output) override;
    double getColumnCount(const DeviceSegment& segment) override { return columns; }
    void segmentChanged(const DeviceSegment& previous, const DeviceSegment& current) override;
    // One turn of the 600 columns lasts one period.
    double getScaleMicroS(const DeviceSegment& segment) override;
    // Keeps `passCount` turns over the new length (period within 10..60000 ms).
    void updateScaleForOrigSize(const DeviceSegment& segment, double passCount) override;
    bool checkChanged() override;

    Color colorStart;
    int32_t period = 1000;
    int32_t columns = 600;
    float hue = 0.0f;
    float saturation = 0.0f;
    float value = 0.0f;
    Color lastColor;
    int32_t lastPeriod = 0;

private:
    void init();
    void deriveHsv();
};

} // namespace ks
