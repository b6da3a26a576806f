#pragma once
// The transition between two elements of one track: it has no picture of its own but renders,
// over its own time, the element that ends where it starts fading out and/or the element that
// starts where it ends fading in. Solid and gradient neighbours give only the background colour.
#include "elements/AbstractElement.h"

#include <memory>
#include <string>

namespace ks {

class CrossfadeElement;
using CrossfadeElementRef = std::shared_ptr<CrossfadeElement>;

class CrossfadeElement : public AbstractElement {
public:
    // Timeline editing's new crossfade: type 0, curve 0, no shaping, no flip, 5000 columns at most.
    CrossfadeElement();
    CrossfadeElement(int32_t fadeType, int32_t fadeShape, float fadeAmount, float fadeSmooth, bool fadeFlip,
                     float hardLimit, float spacingTop, float spacingBottom);
    CrossfadeElement(const CrossfadeElement& other);
    ~CrossfadeElement() override;

    // The shared default of a transition type (types other than 1 and 2 give type 0's).
    static CrossfadeElementRef getDefault(int32_t fadeType);

    void markOnTimeline();
    // "Crossfade", "Ramp", "Arrow", or empty for an unknown type.
    std::string getTransitionName() const;
    // 1 + type + 3 curve + 9 flip: what the effect shader reads as the transition.
    int32_t getEffectCode() const;
    // The renderer's code of a transition: 1 to 18, one per type, shape and flip; the next
    // neighbour is drawn with it negated.
    static int32_t effectCode(int32_t fadeType, int32_t fadeShape, bool fadeFlip);

    void setTransitionType(int32_t value);
    void setCurveType(int32_t value);
    void setFadeAmount(float value);
    void setFadeSmooth(float value);
    void setFadeFlip(bool value);
    void setHardLimit(double value);

    // The column time and size the crossfade gets on `segment` (size.x columns, size.y LEDs).
    void computeColumnLayout(const DeviceSegment& segment, double& outColumnTime, ivec2& outSize);
    Color getBackgroundColor() const;
    const AbstractElementRef& getPrevious() const { return previous; }
    const AbstractElementRef& getNext() const { return next; }

    // --- AbstractElement -------------------------------------------------------------------
    std::shared_ptr<AbstractElement> clone() const override;
    void prepareExport(const DeviceSegment& segment) override;
    std::shared_ptr<ElementData> getExportData(const DeviceSegment& segment) override;
    bool hasSameParams(const AbstractElement* other) const override;
    void renderTexture() override;
    void draw(const DeviceSegment& segment, Rectf trackRect, float offset, float alpha) override;
    gl::TextureRef getTexture() override;
    gl::TextureRef getTextureForMerge(bool forExport) override;
    Surface getSurface(const DeviceSegment& segment) override;
    std::string getQsfScript(const std::string& output) override;
    double getColumnCount(const DeviceSegment& segment) override;
    double getDeviceScaleMicroS(const DeviceSegment& segment) override { return columnTime; }
    double getScaleMicroSForMerge(const DeviceSegment& segment, bool forExport) override;
    double getLimitedScaleMicroS(const DeviceSegment& segment) override { return columnTime; }
    // Always exactly one pass.
    double calcScaleForDuration(const DeviceSegment& segment, int32_t durationMs) override { return 1.0; }
    double calcScaleForLength(const DeviceSegment& segment) override { return 1.0; }
    void setVerticalStart(const DeviceSegment& segment, float value) override;
    void setVerticalEnd(const DeviceSegment& segment, float value) override;
    float getVerticalStart() const override { return spacingTop; }
    float getVerticalEnd() const override { return spacingBottom; }
    // Times, limit and transition settings; the spacings are not compared. Calls no listeners.
    bool checkChanged() override;
    bool hasFpsOverride() const override;
    void checkNeighbors(const std::vector<std::shared_ptr<AbstractElement>>& elements, size_t index) override;

    // --- state -----------------------------------------------------------------------------
    int32_t fadeType = 0;
    int32_t fadeShape = 0;
    float fadeAmount = 0.0f;
    float fadeSmooth = 0.0f;
    bool fadeFlip = false;
    double hardLimit = 5000.0;
    float spacingTop = 0.0f;
    float spacingBottom = 0.0f;
    double columnTime = 1000.0;
    int32_t lastFadeType = 0;
    int32_t lastFadeShape = 0;
    float lastFadeAmount = 0.0f;
    float lastFadeSmooth = 0.0f;
    bool lastFadeFlip = false;
    double lastHardLimit = 5000.0;
    // The segment of the last timeline drawing; none (no LEDs) until the first.
    DeviceSegment segment = noSegment();
    AbstractElementRef previous;
    AbstractElementRef next;
    gl::FboRef exportFbo;
    std::shared_ptr<ElementData> exportData;

protected:
    void releaseLiveReferences() override;

private:
    struct Layer {
        const AbstractElementRef* element;
        bool isPrevious;
        bool transition;
    };

    static DeviceSegment noSegment();
    static bool isColorNeighbor(const AbstractElementRef& e);
    // The layers to draw, bottom first (at most two).
    std::vector<Layer> chooseLayers() const;
    void renderCrossfade(const gl::FboRef& target, ivec2 size, const DeviceSegment& s, bool forExport);
    void drawLayer(const Layer& layer, const DeviceSegment& s, bool forExport, bool asIs, const Rectf& dest,
                   const Rectf& texRect, float alpha, float passLength);
    void drawLayerOnTimeline(const Layer& layer, const Rectf& trackRect, const Rectf& r, float offset, float alpha);

    // What a neighbour calls when it changes; named so that the crossfade can find its own.
    struct NeighbourListener {
        CrossfadeElement* crossfade;
        std::weak_ptr<int> token;
        void operator()() const;
    };
    void dropListenerFrom(const AbstractElementRef& neighbour) const;

    // Neighbours' listeners hold it weakly, so a listener left behind never reaches a deleted
    // crossfade. Every crossfade has its own.
    std::shared_ptr<int> listenerToken = std::make_shared<int>(0);
};

} // namespace ks
