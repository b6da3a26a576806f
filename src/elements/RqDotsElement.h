/*
 * Describes a dot pattern by one colour and the inherited `spacing`, and keeps a last seen copy of
 * both for `checkChanged`.
 */
#pragma once
// One lit millisecond column, one dark, then `spacing` further dark columns.
#include "elements/AbstractElement.h"

namespace ks {

class RqDotsElement : public AbstractElement {
public:
    RqDotsElement();
    RqDotsElement(Color color, double spacing);
    ~RqDotsElement() override;

    static std::shared_ptr<RqDotsElement> getDefault();
    // Stores the colour and renders at once.
    void setColor(Color newColor);

    std::shared_ptr<AbstractElement> clone() const override;
    bool hasSameParams(const AbstractElement* other) const override;
    bool isEqual(const std::shared_ptr<AbstractElement>& other) const override;
    // A dot has a single colour, so start and end report the same one.
    Color getColorStart() const override { return color; }
    Color getColorEnd() const override { return color; }
    void renderTexture() override;
    void draw(const DeviceSegment& segment, Rectf trackRect, float offset, float alpha) override;
    gl::TextureRef getTexture() override;
    Surface getSurface(const DeviceSegment& segment) override;
    std::string getQsfScript(const std::string& output) override;
    double getColumnCount(const DeviceSegment& segment) override { return columns; }
    void segmentChanged(const DeviceSegment& previous, const DeviceSegment& current) override;
    // One column per millisecond.
    double getScaleMicroS(const DeviceSegment& segment) override;
    bool checkChanged() override;

    Color color;
    Color lastColor;
    double lastSpacing = 0.0;
    // Width of the texture and the surface: column 0 is lit, column 1 dark. The further dark
    // columns of `spacing` are not counted.
    int32_t columns = 2;

private:
    // Takes the framebuffer width from `columns`, so it has to run in the constructor body, after
    // the member initialisers.
    void init();
};

} // namespace ks
