#pragma once
// Two colours alternating: the first for `ratio` percent of every `period` ms, the second after.
#include "elements/AbstractElement.h"

namespace ks {

class RqFlashElement : public AbstractElement {
public:
    RqFlashElement();
    RqFlashElement(Color colorStart, Color colorEnd, int ratio, int period);
    ~RqFlashElement() override;

    static std::shared_ptr<RqFlashElement> getDefault();

    // Each setter marks the texture for the next getTexture.
    void setFirstColor(Color color);
    void setSecondColor(Color color);
    void setRatio(int value);
    void setPeriod(int value);
    void setParams(Color start, Color end, int ratioValue, int periodValue);
    // The period as the arithmetic uses it: a stored period below 1 counts as 1.
    int32_t getUsablePeriod() const;

    std::shared_ptr<AbstractElement> clone() const override;
    bool hasSameParams(const AbstractElement* other) const override;
    bool isEqual(const std::shared_ptr<AbstractElement>& other) const override;
    bool isKeepOrigSize() const override { return keepOrigSize; }
    Color getColorStart() const override { return colorStart; }
    Color getColorEnd() const override { return colorStart; }
    void renderTexture() override;
    void draw(const DeviceSegment& segment, Rectf trackRect, float offset, float alpha) override;
    gl::TextureRef getTexture() override;
    Surface getSurface(const DeviceSegment& segment) override;
    std::string getQsfScript(const std::string& output) override;
    double getColumnCount(const DeviceSegment& segment) override { return columns; }
    void segmentChanged(const DeviceSegment& previous, const DeviceSegment& current) override;
    // One pass of the 100 columns lasts one period.
    double getScaleMicroS(const DeviceSegment& segment) override;
    // Keeps `passCount` periods over the new length (period within 10..60000 ms).
    void updateScaleForOrigSize(const DeviceSegment& segment, double passCount) override;
    bool checkChanged() override;

    Color colorStart;
    Color colorEnd;
    int32_t ratio = 50;
    int32_t period = 100;
    Color lastColorStart;
    Color lastColorEnd;
    int32_t lastRatio = 0;
    int32_t lastPeriod = 0;
    int32_t columns = 100;

private:
    void init();
    void prepareFbo();
};

} // namespace ks
