#pragma once
// The timeline element that shows a picture of the image store: the prop paints it column by
// column, one picture row per LED. Holds how the picture is laid on a strip: size and repeat,
// flips, mirrors, spacing, colour adjustments, a frame-rate limit and the stabilize and warp
// settings of pixel poi.
#include "elements/AbstractElement.h"
#include "elements/CurvatureModifier.h"
#include "elements/ImgTextureShare.h"
#include "elements/ModifierList.h"

#include "fw/JsonTree.h"

#include <memory>
#include <string>

namespace ks {

class ImageBuffer;

class ImgElement : public AbstractElement {
public:
    // A template without a picture (library tiles, the option panel's default).
    ImgElement();
    // Bound to the store's picture `id` (project readers).
    ImgElement(int32_t id, bool keepSize, ImageBuffer& store, double scale, double spacing);
    // The copy gets its own modifier chain, bound to its own fields, and no framebuffer.
    ImgElement(const ImgElement& other);
    ImgElement& operator=(const ImgElement& other);
    ~ImgElement() override;

    static std::shared_ptr<ImgElement> getDefault();

    // Binds another picture; the element is no longer a template.
    void setImage(ImageBuffer* store, int32_t id);
    // Rebuilds the chain: adjustments, then the curvature when warp is on.
    void setModifiers();
    bool isOwnerZpoiPoi() const;
    bool isOwnerZpoiV5Poi() const;

    // ---- setters of the option panel and the project reader ----
    void setAdjustments(int flipX, int flipY, int mirrorX, int mirrorY, bool recolor, float repeatV, float offsetTop,
                        float offsetBottom, float contrast, float brightness, float saturation, float hueShift,
                        float recolorHue, bool fpsEnabled, double fpsLimitMicros,
                        const CurvatureModifier::Variables& variables);
    void resetSizing();
    void resetImageTransformations();
    void resetImageColorAdjustments();
    void resetFpsSettings();
    void resetWarp();
    bool isSizingModified() const;
    bool isTransformationModified() const;
    bool isAdjustmentModified() const;
    bool isFpsModified() const;
    bool isWarpModified() const;
    // LED rows one copy of the picture takes on the strip.
    int32_t getRowsPerRepeat(const DeviceSegment& segment) const;
    void setCurvatureVariables(CurvatureModifier::Variables variables, const DeviceSegment& segment);
    // `passes` passes fill one stabilized rotation.
    void updateScaleForRotation(const DeviceSegment& segment, double passes);
    void loadStabilizeSettings(const fw::JsonTree& json);
    void writeStabilizeSettings(fw::JsonTree& json) const;
    bool hasFboRef() const;
    // Marks the texture dirty (unless a template) and raises settingsChanged.
    void markChanged();

    // ---- base interface ----
    std::shared_ptr<AbstractElement> clone() const override;
    void resetTexture() override;
    // Reads the warped picture back (main thread, GL) when warp is on.
    void prepareExport(const DeviceSegment& segment) override;
    std::string getName() const override;
    bool hasSameParams(const AbstractElement* other) const override;
    bool isEqual(const std::shared_ptr<AbstractElement>& other) const override;
    bool isKeepOrigSize() const override { return keepOrigSize; }
    void renderTexture() override;
    gl::TextureRef getTexture() override;
    // One pixel column per column of one pass, one row per LED. Any thread (only surfaces).
    Surface getSurface(const DeviceSegment& segment) override;
    std::string getQsfScript(const std::string& output) override;
    bool isCompatible(const DeviceSegment& segment) override { return segment.hardware.hasHwType(); }
    double getColumnCount(const DeviceSegment& segment) override;
    double getVerticalRatio(const DeviceSegment& segment) override;
    double getVerticalFit(const DeviceSegment& segment) override;
    int32_t getColumnCountRounded(const DeviceSegment& segment) override;
    double getExportScaleMicroS(const DeviceSegment& segment) override;
    void segmentChanged(const DeviceSegment& previous, const DeviceSegment& current) override;
    int32_t getColumnRateInt(const DeviceSegment& segment) override;
    void updateScaleForOrigSize(const DeviceSegment& segment, double passCount) override;
    void setKeepOrigSize(bool keep, const DeviceSegment& segment) override;
    void setKeepOrigResolution(bool keep, const DeviceSegment& segment) override;
    void setAspectScale(double aspect) override;
    void setVerticalStart(const DeviceSegment& segment, float value) override;
    void setVerticalEnd(const DeviceSegment& segment, float value) override;
    ivec2 getSourceSize() override;
    float getVerticalStart() const override { return adjOffsetTop; }
    float getVerticalEnd() const override { return adjOffsetBottom; }
    bool checkChanged() override;
    bool hasFpsOverride() const override { return adjFpsEnabled; }
    double getFpsOverride() const override { return adjFpsLimitMicros; }
    void setTrackOwnerInfoCllbck(TrackOwnerInfoCallback callback) override;
    int32_t getRotationColumnCount(const DeviceSegment& segment) override;
    int32_t getStartAngle() const override;
    void checkFboUseCount() override;

    // Draws the element on its track row: the picture at the aspect of an 80-pixel row,
    // repeating to the right; grey with the alert icon on a strip that cannot show pictures.
    void draw(const DeviceSegment& segment, Rectf trackRect, float offset, float alpha) override;
    // Fetches the picture's texture from the store (the placeholder for an id it lacks).
    void reloadTexture();
    // What the rendered picture depends on without warp: the picture texture and the adjustments.
    ImgTextureKey textureKey() const;
    // The framebuffer that holds the element's rendered picture: the shared one, or its own with
    // warp; null before the first rendering.
    gl::FboRef getRenderedFbo() const { return textureShare ? textureShare->fbo : fbo; }
    // Fills the top and bottom spacing with the picture's edge rows; negative offsets crop.
    void applyVerticalSpacing(Surface& surface) const;

    // ---- fields ----
    int32_t imageId = -1;
    bool keepOriginalSize = false;
    double adjRepeatV = 1.0;
    bool adjFlipX = false;
    bool adjFlipY = false;
    bool adjMirrorX = false;
    bool adjMirrorY = false;
    float adjOffsetTop = 0.0f;
    float adjOffsetBottom = 0.0f;
    float adjContrast = 1.0f;
    float adjBrightness = 1.0f;
    float adjSaturation = 1.0f;
    float adjHueShift = 0.0f;
    bool adjRecolor = false;
    float adjRecolorHue = kDefaultRecolorHue;
    bool adjFpsEnabled = false;
    double adjFpsLimitMicros = -1.0;
    double lastScale = 1.0;
    double lastSpacing = 0.0;
    bool lastKeepOrigSize = false;
    ModifierList modifierList;
    CurvatureModifier::Variables curvature;
    CurvatureModifier::Variables lastCurvature;
    ImageBuffer* imageStore = nullptr;
    SurfaceRef sourceSurface;
    SurfaceRef exportSurface;
    gl::TextureRef imageTexture;
    // Stands in while there is no picture to draw.
    gl::TextureRef placeholderTexture;
    // The rendering this element shares with the others of its picture and settings (without
    // warp); the element's own `fbo` is used only with warp. Copies do not take it.
    std::shared_ptr<ImgTextureShare> textureShare;
    bool textureReload = true;
    bool settingsChanged = false;
    TrackOwnerInfo ownerInfo;

    // 12.2 degrees.
    static constexpr float kDefaultRecolorHue = 0.033888888f;
    // One rotation at 140 rotations per minute.
    static constexpr double kRotationMicroS = 60000000.0 / 140.0;

private:
    // Finds the picture in the store; a missing id takes the placeholder and keeps the id.
    void bindSource();
    void copyFields(const ImgElement& other);
    double usedFraction() const;
    // The repeat count used as a divisor: a count of 0 or less acts as 1.
    double usableRepeat() const;
    // The picture's column count without the modifier chain.
    double baseColumnCount(const DeviceSegment& segment) const;
    void setScaleForPasses(const DeviceSegment& segment, double passes);
    // The shared rendering for the current settings, rendered by this element when it is new.
    gl::TextureRef sharedTexture();

    // The steps of getSurface without warp, each on an RGB surface.
    Surface buildBaseSurface(const DeviceSegment& segment, bool& needsResize);
    void applyFlipsAndMirrors(Surface& surface) const;
    void applyColorAdjustments(Surface& surface) const;
    bool hasColorAdjustments() const;
};

} // namespace ks
