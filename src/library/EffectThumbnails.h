#pragma once
// The tiles of the effects page: one per generated colour effect. Each mirrors the process-wide
// default element of its kind, which the property panels edit: every frame it copies the
// default's parameters, marks itself dirty when they changed, and dropped on the timeline makes
// a new element with them. Main thread only, like the defaults.
#include "library/Thumbnail.h"

#include "fw/Color.h"

namespace ks {

// What the effect tiles share: the picture is painted into the tile and, while pressed, into
// the drag preview.
class EffectThumbnail : public Thumbnail {
public:
    using Thumbnail::Thumbnail;

    void draw() override;
    void drawDragged() override;

protected:
    // The tile's picture into `r`; `dragged` for the preview.
    virtual void paint(const Rectf& r, bool dragged) = 0;
};

class RqSolidThumbnail : public EffectThumbnail {
public:
    explicit RqSolidThumbnail(const Rectf* visibleRect);
    std::shared_ptr<AbstractElement> createElement(ImageBuffer* images) override;
    void updateParams() override;

    Color color;

protected:
    // The only preview that fades in with the drag.
    void paint(const Rectf& r, bool dragged) override;
};

class RqGradientThumbnail : public EffectThumbnail {
public:
    explicit RqGradientThumbnail(const Rectf* visibleRect);
    std::shared_ptr<AbstractElement> createElement(ImageBuffer* images) override;
    void updateParams() override;

    Color colorStart;
    Color colorEnd;

protected:
    void paint(const Rectf& r, bool dragged) override;
};

class RqFlashThumbnail : public EffectThumbnail {
public:
    explicit RqFlashThumbnail(const Rectf* visibleRect);
    std::shared_ptr<AbstractElement> createElement(ImageBuffer* images) override;
    void updateParams() override;

    Color colorStart;
    Color colorEnd;
    int firstTime = 0;
    int secondTime = 0;

protected:
    void paint(const Rectf& r, bool dragged) override;
};

class RqRainbowThumbnail : public EffectThumbnail {
public:
    explicit RqRainbowThumbnail(const Rectf* visibleRect);
    // An independent copy of the default rainbow.
    std::shared_ptr<AbstractElement> createElement(ImageBuffer* images) override;
    void updateParams() override;

    Color color;
    int period = 0;

protected:
    void paint(const Rectf& r, bool dragged) override;
};

class RqDotsThumbnail : public EffectThumbnail {
public:
    explicit RqDotsThumbnail(const Rectf* visibleRect);
    std::shared_ptr<AbstractElement> createElement(ImageBuffer* images) override;
    void updateParams() override;

    Color color;
    // The whole part of the default's spacing.
    int spacing = 0;

protected:
    void paint(const Rectf& r, bool dragged) override;
};

class RqPulseThumbnail : public EffectThumbnail {
public:
    explicit RqPulseThumbnail(const Rectf* visibleRect);
    std::shared_ptr<AbstractElement> createElement(ImageBuffer* images) override;
    void updateParams() override;

    Color color;
    int period = 0;

protected:
    // Mirrored left to right.
    void paint(const Rectf& r, bool dragged) override;
};

} // namespace ks
