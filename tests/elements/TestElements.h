#pragma once
// Small fixtures shared by the element tests.
#include "elements/AbstractElement.h"
#include "props/DeviceSegment.h"
#include "props/HardwareParams.h"

#include "fw/Texture.h"

#include <string>

namespace ks::test {

// A strip of `leds` LEDs with scaleOne 1000 us and a lower limit of `limit` us.
inline DeviceSegment segmentOf(int leds, double scaleOne = 1000.0, double limit = 1000.0, bool wau = false)
{
    return DeviceSegment(leds, HardwareParams(scaleOne, limit, 96.0f, 2), wau);
}

// A bare element with a chosen column count and a surface of that many columns; no GL.
class PlainElement : public AbstractElement {
public:
    explicit PlainElement(double columnCount = 10.0) : columnCount(columnCount) { templateElement = false; }

    std::shared_ptr<AbstractElement> clone() const override { return std::make_shared<PlainElement>(*this); }
    gl::TextureRef getTexture() override { return nullptr; }
    Surface getSurface(const DeviceSegment& segment) override
    {
        Surface surface(static_cast<int>(columnCount), segment.resolution, false);
        for (int x = 0; x < surface.getWidth(); ++x)
            for (int y = 0; y < surface.getHeight(); ++y)
                surface.setPixel({x, y}, {static_cast<std::uint8_t>(x * 10), 0, 0, 255});
        return surface;
    }
    std::string getQsfScript(const std::string&) override { return {}; }
    double getColumnCount(const DeviceSegment&) override { return columnCount; }
    void updateScaleForOrigSize(const DeviceSegment&, double passCount) override
    {
        ++keepSizeCalls;
        lastPassCount = passCount;
    }

    double columnCount;
    int keepSizeCalls = 0;
    double lastPassCount = 0;
};

// A textured element with a fixed column time on every segment; elements with the same `pattern`
// are equal.
class RateElement : public PlainElement {
public:
    RateElement(double columnCount, double limitedMicroS, int pattern = 0)
        : PlainElement(columnCount), limitedMicroS(limitedMicroS), pattern(pattern)
    {
    }

    std::shared_ptr<AbstractElement> clone() const override { return std::make_shared<RateElement>(*this); }
    gl::TextureRef getTexture() override { return texture; }
    double getLimitedScaleMicroS(const DeviceSegment&) override { return limitedMicroS; }
    bool hasFpsOverride() const override { return fps; }
    bool isEqual(const std::shared_ptr<AbstractElement>& other) const override
    {
        auto* o = dynamic_cast<const RateElement*>(other.get());
        return o && o->pattern == pattern;
    }

    double limitedMicroS;
    int pattern;
    bool fps = false;
    gl::TextureRef texture;
};

} // namespace ks::test
