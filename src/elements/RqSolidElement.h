#pragma once
// One colour for the whole element.
#include "elements/AbstractElement.h"

namespace ks {

class RqSolidElement : public AbstractElement {
public:
    RqSolidElement();
    explicit RqSolidElement(Color color);
    ~RqSolidElement() override;

    // The shared default element (library tiles and option panels start from it).
    static std::shared_ptr<RqSolidElement> getDefault();

    // Clears the framebuffer to the new display colour at once.
    void setColor(Color newColor);
    Color getDisplayColor() const;

    std::shared_ptr<AbstractElement> clone() const override;
    bool hasSameParams(const AbstractElement* other) const override;
    bool isEqual(const std::shared_ptr<AbstractElement>& other) const override;
    Color getColorStart() const override { return color; }
    Color getColorEnd() const override { return color; }
    void renderTexture() override;
    void draw(const DeviceSegment& segment, Rectf trackRect, float offset, float alpha) override;
    gl::TextureRef getTexture() override;
    Surface getSurface(const DeviceSegment& segment) override;
    std::string getQsfScript(const std::string& output) override;
    double getColumnCount(const DeviceSegment& segment) override { return columns; }
    void segmentChanged(const DeviceSegment& previous, const DeviceSegment& current) override;
    // One column of scaleOne microseconds, before the export's own limits.
    double getDeviceScaleMicroS(const DeviceSegment& segment) override;
    double getLimitedScaleMicroS(const DeviceSegment& segment) override;
    bool checkChanged() override;

    Color color;
    Color lastColor{0, 0, 0};
    int32_t columns = 1;

private:
    void init();
};

} // namespace ks
