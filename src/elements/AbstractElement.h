#pragma once
// Base of everything placed on a track: time span, flags, column arithmetic, framebuffer and
// the virtual interface through which timeline, panels, preview, files and exporters reach it.
#include "elements/EditMark.h"
#include "elements/ElementData.h"
#include "elements/ElementType.h"
#include "props/DeviceSegment.h"
#include "elements/TrackOwnerInfo.h"

#include "fw/Color.h"
#include "fw/Geometry.h"
#include "fw/Fbo.h"
#include "fw/Texture.h"
#include "fw/Surface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class AbstractElement;
using AbstractElementRef = std::shared_ptr<AbstractElement>;

class AbstractElement {
public:
    virtual ~AbstractElement();

    // --- kind, copies, export --------------------------------------------------------------
    virtual std::shared_ptr<AbstractElement> clone() const = 0;
    // A copy for a show generator's worker: template and export copy, no GL objects, no
    // listeners and no references to live elements.
    std::shared_ptr<AbstractElement> cloneForExport() const;
    virtual void resetTexture() {}
    virtual void prepareExport(const DeviceSegment& segment) {}
    virtual std::shared_ptr<ElementData> getExportData(const DeviceSegment& segment);
    virtual std::string getName() const { return "unnamed"; }
    virtual bool hasSameParams(const AbstractElement* other) const { return false; }
    virtual bool isEqual(const std::shared_ptr<AbstractElement>& other) const { return false; }
    virtual bool isKeepOrigSize() const { return false; }
    virtual bool isDetailedDraw(const Rectf& elementRect, const DeviceSegment& segment);
    virtual Color getColorStart() const { return Color(0, 0, 0); }
    virtual Color getColorEnd() const { return Color(0, 0, 0); }

    // --- drawing ---------------------------------------------------------------------------
    virtual void renderTexture() {}
    virtual void draw(const DeviceSegment& segment, Rectf trackRect, float offset, float alpha);
    virtual void drawAtOffset(const vec2& origin, int32_t timeOffset, const DeviceSegment& segment,
                              float height, float alpha, float gray);
    virtual gl::TextureRef getTexture() = 0;
    virtual gl::TextureRef getTextureForMerge(bool) { return getTexture(); }
    // One pixel column per element column, one pixel row per LED.
    virtual Surface getSurface(const DeviceSegment& segment) = 0;
    // The element's lines of a QSF show script; `output` follows each command word.
    virtual std::string getQsfScript(const std::string& output) = 0;
    virtual bool isCompatible(const DeviceSegment& segment) { return true; }

    // --- columns and scales (microseconds, 64-bit) -----------------------------------------
    virtual double getColumnCount(const DeviceSegment& segment) = 0;
    virtual double getVerticalRatio(const DeviceSegment& segment) { return 1.0; }
    virtual void segmentChanged(const DeviceSegment& previous, const DeviceSegment& current) {}
    virtual double getVerticalFit(const DeviceSegment& segment) { return 1.0; }
    virtual int32_t getColumnCountRounded(const DeviceSegment& segment);
    virtual double getExportScaleMicroS(const DeviceSegment& segment) { return getDeviceScaleMicroS(segment); }
    virtual double getScaleForColumns(const DeviceSegment& segment);
    virtual double getSpacingScale(const DeviceSegment& segment);
    virtual double getScaleMicroS(const DeviceSegment& segment) { return scale; }
    virtual double getDeviceScaleMicroS(const DeviceSegment& segment);
    virtual double getScaleMicroSForMerge(const DeviceSegment& segment, bool) { return getLimitedScaleMicroS(segment); }
    virtual double getLimitedScaleMicroS(const DeviceSegment& segment);
    virtual int32_t getColumnRateInt(const DeviceSegment& segment) { return 0; }
    // Passes of the element's columns that fit into `durationMs`; 0 for a template.
    virtual double calcScaleForDuration(const DeviceSegment& segment, int32_t durationMs);
    virtual double calcScaleForLength(const DeviceSegment& segment) { return calcScaleForDuration(segment, getDuration()); }
    virtual void updateScaleForOrigSize(const DeviceSegment& segment, double passCount) {}
    virtual void setKeepOrigSize(bool keep, const DeviceSegment& segment)
    {
        keepOrigSize = keep;
        markEdited();
    }
    virtual void setKeepOrigResolution(bool keep, const DeviceSegment& segment) {}
    virtual ivec2 getSourceSize();
    virtual void setAspectScale(double aspect) {}
    virtual void setVerticalStart(const DeviceSegment& segment, float value) {}
    virtual void setVerticalEnd(const DeviceSegment& segment, float value) {}
    virtual float getVerticalStart() const { return 0; }
    virtual float getVerticalEnd() const { return 0; }

    // --- change detection and neighbours ---------------------------------------------------
    virtual bool checkChanged() { return false; }
    // Calls every change listener in order (on a copy: a listener may re-register).
    void notifyChanged();
    virtual bool hasFpsOverride() const { return false; }
    virtual double getFpsOverride() const { return -1.0; }
    // `elements`: the owning track's elements, ordered by start and free of overlaps; `index`:
    // where this element stands among them.
    virtual void checkNeighbors(const std::vector<std::shared_ptr<AbstractElement>>& elements, size_t index) {}
    virtual int32_t getRotationColumnCount(const DeviceSegment& segment) { return 0; }
    virtual int32_t getStartAngle() const { return 0; }
    virtual void checkFboUseCount();
    virtual void setTrackOwnerInfoCllbck(TrackOwnerInfoCallback callback) { getTrackOwnerInfoCllbck = std::move(callback); }

    // --- times (ms) ------------------------------------------------------------------------
    void normalizeTimes();
    // Both refuse a value equal to the other end (no zero-length element by resizing).
    void setStartTime(int32_t start, const DeviceSegment& segment);
    void setEndTime(int32_t end, const DeviceSegment& segment);
    void setTimes(int32_t start, int32_t end);
    void moveTo(int32_t start);
    int32_t getDuration() const;
    bool isInVisibleRange() const;
    bool isInTimeWindow() const;
    bool containsCursorTime() const;
    bool isType(ElementType t) const { return type == t; }
    bool isTemplate() const { return templateElement; }
    Rectf getTrackRect(const Rectf& trackRect, float offset) const;
    Rectf getTrackRectAtOffset(const vec2& origin, int32_t timeOffset, float height) const;
    bool takeOptionsRefresh();
    // Tells the owning track that this element changed in place; the setters do it themselves,
    // code that writes the fields directly calls it afterwards.
    void markEdited() const
    {
        if (editMark)
            editMark->raised = true;
    }

    // --- state, read and written directly by the kinds and their callers -------------------
    ElementType type = ElementType::Grouped;
    // Asks the owning track and group about themselves; a default record until one is given.
    TrackOwnerInfoCallback getTrackOwnerInfoCllbck = [] { return TrackOwnerInfo(); };
    std::vector<std::function<void()>> changeListeners;
    // The mark of the track that holds the element; set by the track as the element enters it,
    // not copied with the element.
    std::shared_ptr<EditMark> editMark;
    int32_t startTime = 0;
    int32_t lastStartTime = 0;
    int32_t endTime = 0;
    int32_t lastEndTime = 0;
    bool selected = false;
    bool mainSelected = false;
    bool templateElement = true;
    bool exportCopy = false;
    bool keepOrigSize = false;
    double scale = 1.0;
    double spacing = 0.0;
    bool wauMode = false;
    bool lastWauMode = false;
    bool optionsRefresh = false;
    bool fboResize = false;
    bool dirty = true;
    gl::FboRef fbo;
    ivec2 fboSize{0, 0};

protected:
    AbstractElement() = default;
    // Copies never take the source's framebuffer: a copy renders into its own, and a copy
    // released on a worker thread must not be the last owner of a GL object.
    AbstractElement(const AbstractElement& other);
    AbstractElement& operator=(const AbstractElement& other);

    void recreateFbo();
    // The texture step the effect kinds share: a new framebuffer when `fboResize` is set or
    // there is none, a render when `dirty` is set, then the colour texture. Main thread (GL).
    gl::TextureRef renderedTexture();
    // Drops what an export copy must not share with the live show (GL objects, neighbours,
    // members): the copy may outlive them on a worker thread.
    virtual void releaseLiveReferences() {}
    void drawDetailed(const Rectf& elementRect, const DeviceSegment& segment, float alpha);
    static void drawIcons(const Rectf& elementRect, bool lock, bool keepSize, bool fps, bool stabilize);
    // The colour-mode step shared by the effect kinds: adopt the segment's colour mode.
    void takeColorMode(const DeviceSegment& segment);
    // Whether the rectangle meets the window (anything counts without a window).
    static bool isOnScreen(const Rectf& r);
};

} // namespace ks
