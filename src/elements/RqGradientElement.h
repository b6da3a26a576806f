#pragma once
// One blend from the start colour to the end colour over the whole element.
#include "elements/AbstractElement.h"

#include "fw/GlslProg.h"

namespace ks {

class RqGradientElement : public AbstractElement {
public:
    RqGradientElement();
    RqGradientElement(Color colorStart, Color colorEnd);
    ~RqGradientElement() override;

    static std::shared_ptr<RqGradientElement> getDefault();
    // The program shared by every gradient; null when its files are missing or do not build.
    static gl::GlslProgRef getGradientShader();

    // Stores both colours and renders at once.
    void setColors(Color start, Color end);

    std::shared_ptr<AbstractElement> clone() const override;
    bool hasSameParams(const AbstractElement* other) const override;
    bool isEqual(const std::shared_ptr<AbstractElement>& other) const override;
    Color getColorStart() const override { return colorStart; }
    Color getColorEnd() const override { return colorEnd; }
    void renderTexture() override;
    void draw(const DeviceSegment& segment, Rectf trackRect, float offset, float alpha) override;
    void drawAtOffset(const vec2& origin, int32_t timeOffset, const DeviceSegment& segment, float height, float alpha,
                      float gray) override;
    gl::TextureRef getTexture() override;
    Surface getSurface(const DeviceSegment& segment) override;
    std::string getQsfScript(const std::string& output) override;
    double getColumnCount(const DeviceSegment& segment) override { return columns; }
    void segmentChanged(const DeviceSegment& previous, const DeviceSegment& current) override;
    // The 256 columns always span the element once.
    double getScaleMicroS(const DeviceSegment& segment) override;
    bool checkChanged() override;

    Color colorStart;
    Color colorEnd;
    Color lastColorStart;
    Color lastColorEnd;
    int32_t columns = 256;

private:
    void init();
};

} // namespace ks
