#pragma once
// An element that shows a given texture with fixed column duration, spacing and width on every
// segment, for the preview's drawing tests and benchmarks.
#include "elements/AbstractElement.h"

#include "fw/Texture.h"

#include <memory>
#include <string>

namespace ks::test {

class PictureElement : public AbstractElement {
public:
    PictureElement(gl::TextureRef texture, double L, double S, double C) : texture(std::move(texture)), L(L), S(S), C(C)
    {
        templateElement = false;
    }

    std::shared_ptr<AbstractElement> clone() const override { return std::make_shared<PictureElement>(*this); }
    gl::TextureRef getTexture() override { return texture; }
    Surface getSurface(const DeviceSegment&) override { return Surface(1, 1, false); }
    std::string getQsfScript(const std::string&) override { return {}; }
    double getColumnCount(const DeviceSegment&) override { return C; }
    double getLimitedScaleMicroS(const DeviceSegment&) override { return L; }
    double getSpacingScale(const DeviceSegment&) override { return S; }
    double getScaleForColumns(const DeviceSegment&) override { return C; }

    gl::TextureRef texture;
    double L;
    double S;
    double C;
};

} // namespace ks::test
