// The image element's pixels: its texture through the modifier chain on the graphics card, the
// export columns on the processor, its row on the timeline and its QSF stand-in.
#include "elements/ImgElement.h"

#include "draw/Draw.h"
#include "draw/UiTextures.h"
#include "images/ImageBuffer.h"
#include "utils/Color.h"
#include "utils/ColorMap.h"

#include "fw/Image.h"
#include "fw/Log.h"

#include <hsluv/Hsluv.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace ks {

namespace {

// Every later export step needs three-byte pixels: copyInto takes the pixel size from its target
// alone, and the canvases those steps create have no alpha channel.
Surface rgbOf(const Surface& surface)
{
    return surface.hasAlpha() ? surface.converted(false) : surface;
}

// A resampled copy; an empty source or size gives an empty surface.
Surface resized(const Surface& source, int width, int height, fw::ResizeFilter filter)
{
    if (source.empty() || width <= 0 || height <= 0)
        return {};
    // A surface that already has the wanted size skips the filter, so its pixels stay exactly as
    // they were.
    if (source.getWidth() == width && source.getHeight() == height)
        return source;
    return fw::resizeImage(source, {width, height}, filter);
}

// The choice depends on the height alone: a picture of 40 rows still takes the box filter, one of
// 41 rows takes the triangle filter.
fw::ResizeFilter filterFor(const Surface& picture)
{
    return picture.getHeight() <= 40 ? fw::ResizeFilter::Box : fw::ResizeFilter::Triangle;
}

// Copies `source` into `target` with its top-left corner at (x, y), clipped to the target.
void copyInto(Surface& target, const Surface& source, int x, int y)
{
    // This pixel size is applied to the source as well, so both surfaces must agree on having
    // alpha or not.
    const int bytes = target.getPixelBytes();
    const int x0 = std::max(0, x);
    // With a source 5 wide placed at x = -2, x0 is 0 and x1 is 3, so source columns 2 to 4 land in
    // target columns 0 to 2.
    const int x1 = std::min(target.getWidth(), x + source.getWidth());
    if (x1 <= x0)
        return;
    for (int row = std::max(0, y); row < std::min(target.getHeight(), y + source.getHeight()); ++row) {
        std::memcpy(target.getData({x0, row}), source.getData({x0 - x, row - y}),
                    static_cast<std::size_t>(x1 - x0) * bytes);
    }
}

// Rows [from, to) of the surface.
Surface rowsOf(const Surface& source, int from, int to)
{
    // A range with `to` at or below `from` gives a surface of no rows instead of a negative
    // height.
    Surface out(source.getWidth(), std::max(0, to - from), source.hasAlpha());
    copyInto(out, source, 0, -from);
    return out;
}

void flipHorizontal(Surface& surface)
{
    const int bytes = surface.getPixelBytes();
    for (int y = 0; y < surface.getHeight(); ++y) {
        std::uint8_t* row = surface.getData({0, y});
        // Swaps whole pixels from both ends towards the middle; with an odd width the centre
        // column stays in place.
        for (int a = 0, b = surface.getWidth() - 1; a < b; ++a, --b)
            std::swap_ranges(row + a * bytes, row + (a + 1) * bytes, row + b * bytes);
    }
}

// Resamples rows [from, to) of `source` into rows [destFrom, destTo) of `target`.
void stretchRows(Surface& target, const Surface& source, int from, int to, int destFrom, int destTo,
                 fw::ResizeFilter filter)
{
    // Both ranges are clamped before the empty test, so a range that lies wholly outside its
    // surface leaves the target untouched.
    from = std::clamp(from, 0, source.getHeight());
    to = std::clamp(to, 0, source.getHeight());
    destFrom = std::clamp(destFrom, 0, target.getHeight());
    destTo = std::clamp(destTo, 0, target.getHeight());
    if (to <= from || destTo <= destFrom)
        return;
    copyInto(target, resized(rowsOf(source, from, to), source.getWidth(), destTo - destFrom, filter), 0, destFrom);
}

// False, with a logged message, for a surface larger than an export may make (a huge repeat
// with the original size kept would ask for billions of pixels).
bool fitsSurfaceCap(double width, double height, const std::string& name)
{
    // The product is taken in double because two large int sizes could overflow; callers must test
    // here before they cast the size to int.
    if (width * height <= static_cast<double>(kMaxExportPixels))
        return true;
    KS_LOG_E("Image surface of " << width << " x " << height << " pixels for " << name << " refused: more than "
                                 << kMaxExportPixels << " pixels");
    return false;
}

} // namespace

// ---- texture -----------------------------------------------------------------------------------

void ImgElement::reloadTexture()
{
    // Without a store textureReload stays set, so the next getTexture or renderTexture tries
    // again.
    if (!imageStore)
        return;
    try {
        imageTexture = imageStore->getTexture(imageId);
    } catch (const std::out_of_range&) {
        // The placeholder that bindSource took in place of the missing picture.
        imageTexture = sourceSurface && !sourceSurface->empty() ? gl::Texture::create(*sourceSurface) : nullptr;
        if (imageTexture)
            imageTexture->setWrap(GL_REPEAT, GL_REPEAT);
    }
    if (!imageTexture)
        return;
    // With warp on, fboResize makes getTexture and renderTexture recreate the framebuffer, and
    // dirty makes getTexture render into it.
    fboResize = true;
    dirty = true;
    textureReload = false;
    fboSize = imageTexture->getSize();
}

// Two elements may share a rendering only when these values match, so a new setting that changes
// the unwarped picture must be added here. Frame-rate and warp settings are left out because they
// do not belong to that picture.
ImgTextureKey ImgElement::textureKey() const
{
    ImgTextureKey key;
    key.input = imageTexture.get();
    // Floats are compared by their bit pattern, so the smallest change makes a new key. 0.0 and
    // -0.0 count as different, which costs no more than a second rendering of the same picture.
    auto bits = [](float v) { return static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v)); };
    key.settings = {adjFlipX,
                    adjFlipY,
                    adjMirrorX,
                    adjMirrorY,
                    adjRecolor,
                    std::bit_cast<std::uint64_t>(adjRepeatV),
                    bits(adjOffsetTop),
                    bits(adjOffsetBottom),
                    bits(adjContrast),
                    bits(adjBrightness),
                    bits(adjSaturation),
                    bits(adjHueShift),
                    bits(adjRecolorHue)};
    return key;
}

gl::TextureRef ImgElement::sharedTexture()
{
    // A framebuffer of its own from a time with warp is of no more use.
    fbo.reset();
    modifierList.fbo.reset();
    const ImgTextureKey key = textureKey();
    // A changed setting makes this element let go of its old rendering and take the one for the
    // new key; other elements that hold the old one keep it.
    if (!textureShare || textureShare->key != key)
        textureShare = ImgTextureShare::acquire(key, imageTexture);
    // The framebuffer is filled by whichever sharer gets here first; the others find it present
    // and skip the drawing.
    if (!textureShare->fbo)
        modifierList.apply(imageTexture, textureShare->fbo);
    // Set on both paths: when another element did the rendering, this element's own chain never
    // ran and would not know the size.
    modifierList.outputSize = textureShare->fbo->getSize();
    dirty = false;
    return textureShare->fbo->getColorTexture();
}

void ImgElement::renderTexture()
{
    if (textureReload)
        reloadTexture();
    if (imageTexture && !modifierList.hasActiveModifiers()) {
        sharedTexture();
        return;
    }
    // getRenderedFbo prefers the share while there is one, so it has to go before the element's
    // own framebuffer can count.
    textureShare.reset();
    if (fboResize)
        recreateFbo();
    if (imageTexture)
        modifierList.apply(imageTexture, fbo);
    dirty = false;
}

gl::TextureRef ImgElement::getTexture()
{
    if (textureReload)
        reloadTexture();
    if (imageTexture) {
        if (!modifierList.hasActiveModifiers())
            return sharedTexture();
        // Warp is on from here: the picture depends on more than the key covers, so the element
        // leaves the share and draws for itself.
        textureShare.reset();
        // sharedTexture drops the element's framebuffer, so it can be missing when warp is
        // switched on even though no resize was asked for.
        if (fboResize || !fbo)
            recreateFbo();
        if (dirty || modifierList.checkChanged())
            renderTexture();
        return fbo->getColorTexture();
    }
    // Made once: decoding and uploading it again for every frame only wastes the frame.
    if (!placeholderTexture) {
        placeholderTexture = gl::Texture::create(*ImageBuffer::loadPlaceholder());
        placeholderTexture->setWrap(GL_REPEAT, GL_REPEAT);
    }
    fboSize = placeholderTexture->getSize();
    return placeholderTexture;
}

void ImgElement::prepareExport(const DeviceSegment&)
{
    // Without warp getSurface works from sourceSurface on the processor, and nothing needs reading
    // back.
    if (!modifierList.hasActiveModifiers())
        return;
    if (dirty || modifierList.checkChanged())
        renderTexture();
    // The pixels are kept in a member so that getSurface needs no GL calls; with warp on, this
    // must run before getSurface, which otherwise returns an empty or an older picture.
    if (fbo)
        exportSurface = std::make_shared<Surface>(fbo->readPixels8u().converted(false));
}

// ---- export columns ----------------------------------------------------------------------------

Surface ImgElement::getSurface(const DeviceSegment& segment)
{
    const int32_t leds = segment.resolution;
    if (modifierList.hasActiveModifiers()) {
        // Warp: the picture the graphics card rendered, read back by prepareExport.
        if (!exportSurface || exportSurface->empty() || leds <= 0)
            return {};
        if (exportSurface->getHeight() == leds)
            return *exportSurface;
        // Only the height is fitted to the strip; the column count stays that of the rendered
        // framebuffer.
        return resized(*exportSurface, exportSurface->getWidth(), leds, fw::ResizeFilter::Box);
    }
    if (!sourceSurface || sourceSurface->empty() || leds <= 0)
        return {};

    bool needsResize = false;
    Surface surface = buildBaseSurface(segment, needsResize);
    if (surface.empty())
        return {};
    // Flips come before spacing, so the top and bottom offsets refer to the ends of the strip and
    // do not swap when the picture is flipped vertically.
    applyFlipsAndMirrors(surface);
    applyVerticalSpacing(surface);
    const int columns = getColumnCountRounded(segment);
    // A surface that has the size already is kept, not copied.
    if (needsResize && surface.getSize() != ivec2(columns, leds))
        surface = resized(surface, columns, leds, filterFor(*sourceSurface));
    // Colours come last and so act on the final pixels, spacing rows included.
    if (hasColorAdjustments())
        applyColorAdjustments(surface);
    return surface;
}

Surface ImgElement::buildBaseSurface(const DeviceSegment& segment, bool& needsResize)
{
    // The one copy of the picture; the plain cases hand it on without another.
    Surface picture = rgbOf(*sourceSurface);
    const int h = picture.getHeight();
    const int leds = segment.resolution;
    const int columns = getColumnCountRounded(segment);
    const double repeat = usableRepeat();
    // A vertical mirror or spacing has to be laid out over the whole strip, so these settings rule
    // out the shortcuts that hand over a single copy.
    const bool spaced = adjMirrorY || adjOffsetTop != 0.0f || adjOffsetBottom != 0.0f;
    const bool pixelFit = segment.hardware.isZpoi() && !spaced;

    if (keepOriginalSize && pixelFit) {
        needsResize = false;
        // The bottom rows when the strip is shorter than the picture.
        if (leds < h)
            return rowsOf(picture, h - leds, h);
        return picture;
    }
    // The picture goes on at its own resolution, and getSurface resamples it after the flips,
    // mirrors and spacing.
    if (repeat == 1.0) {
        needsResize = true;
        return picture;
    }
    if (pixelFit) {
        // One copy; the pixel prop repeats it along the strip.
        needsResize = false;
        // 60 LEDs with a repeat of 3 give 20 rows. A repeat of 0.5 gives 120 rows, more than the
        // strip has; for a picture 100 rows high, `from` is then 50, and its lower half is
        // resampled to 60 rows.
        const double rows = std::ceil(leds / repeat);
        if (leds < rows) {
            // Only the bottom `leds` of `rows` rows are kept: resample just that part.
            const int from = std::clamp(static_cast<int>(std::floor(h * (1.0 - leds / rows))), 0, h - 1);
            return resized(rowsOf(picture, from, h), columns, leds, fw::ResizeFilter::Triangle);
        }
        return resized(picture, columns, static_cast<int>(rows), fw::ResizeFilter::Triangle);
    }
    // Copies stacked from the bottom up; the topmost is cut when the count is fractional.
    needsResize = true;
    // With 40 LEDs and a repeat of 2.5 there are 100 rows and three copies, at y = 60, 20 and -20;
    // the last loses its upper half. getSurface later squeezes the 100 rows into 40.
    const double rows = std::floor(repeat * leds);
    if (!fitsSurfaceCap(columns, rows, getName()))
        return {};
    const Surface tile = resized(picture, columns, leds, filterFor(picture));
    const int total = static_cast<int>(rows);
    Surface stacked(columns, std::max(total, 0), false);
    const double copies = std::ceil(repeat);
    for (int i = 1; i - 1 < copies; ++i)
        copyInto(stacked, tile, 0, total - leds * i);
    return stacked;
}

void ImgElement::applyFlipsAndMirrors(Surface& surface) const
{
    if (surface.empty())
        return;
    if (adjFlipY)
        surface.flipVertical();
    if (adjFlipX)
        flipHorizontal(surface);
    if (!adjMirrorX && !adjMirrorY)
        return;
    const int w = surface.getWidth();
    const int h = surface.getHeight();
    // The canvas is doubled in each mirrored direction and shrunk back at the end, so a 100 x 60
    // picture passes through 200 x 120 with both mirrors and leaves as 100 x 60.
    Surface canvas(adjMirrorX ? w * 2 : w, adjMirrorY ? h * 2 : h, false);
    copyInto(canvas, surface, 0, 0);
    if (adjMirrorX) {
        flipHorizontal(surface);
        copyInto(canvas, surface, w, 0);
    }
    // `surface` is reused, so the order matters: after the horizontal mirror it is already flipped
    // and fits the lower right quarter; flipping it back gives the lower left one.
    if (adjMirrorY) {
        surface.flipVertical();
        copyInto(canvas, surface, adjMirrorX ? w : 0, h);
        if (adjMirrorX) {
            flipHorizontal(surface);
            copyInto(canvas, surface, 0, h);
        }
    }
    surface = resized(canvas, w, h, fw::ResizeFilter::Triangle);
}

void ImgElement::applyVerticalSpacing(Surface& surface) const
{
    KS_LOG_I("Apply vertical streching");
    if (adjOffsetTop == 0.0f && adjOffsetBottom == 0.0f)
        return;
    const int w = surface.getWidth();
    const int h = surface.getHeight();
    Surface canvas(w, h, false);
    const float t = adjOffsetTop;
    const float b = adjOffsetBottom;
    // Offsets are fractions of the height: 0.25 of 60 rows makes a band of 15 rows, filled from
    // the picture's first row.
    const int top = static_cast<int>(std::floor(t * static_cast<float>(h)));
    const int bottom = static_cast<int>(std::floor(b * static_cast<float>(h)));
    if (t > 0.0f) {
        KS_LOG_I("adjOffsetTop > 0.f");
        stretchRows(canvas, surface, 0, 1, 0, top, fw::ResizeFilter::Box);
    }
    if (b > 0.0f) {
        KS_LOG_I("adjOffsetBottom > 0.f");
        stretchRows(canvas, surface, h - 1, h, h - bottom, h, fw::ResizeFilter::Box);
    }
    // The share of the height left for the picture. It exceeds 1 when offsets crop; at 0 or below
    // the picture itself is not drawn and only the edge bands show.
    const float body = 1.0f - t - b;
    if (body > 0.0f) {
        KS_LOG_I("imageRelSize > 0.f");
        // For a height of 60, a top offset of -1 and no bottom offset, body is 2 and `from` is 30,
        // so the lower half fills all 60 rows. A bottom offset of -1 alone gives a `to` of 30 and
        // keeps the upper half.
        const int from = top < 0 ? static_cast<int>(std::floor((-t / body) * static_cast<float>(h))) : 0;
        const int to = bottom < 0 ? static_cast<int>(std::floor(static_cast<float>(h) * (1.0f - t) / body)) : h;
        stretchRows(canvas, surface, from, to, std::max(top, 0), h - std::max(bottom, 0), fw::ResizeFilter::Triangle);
    }
    surface = std::move(canvas);
}

void ImgElement::applyColorAdjustments(Surface& surface) const
{
    const HsluvHueChange recolour(static_cast<double>(adjRecolorHue) * 360.0);
    // Contrast turns about mid-grey: at 2 the offset is -0.5, so with brightness 1 a channel of
    // 0.5 stays 0.5 and 0.75 becomes 1.
    const float offset = 0.5f - adjContrast * 0.5f;
    auto channel = [&](float x) {
        const float y = std::clamp(x * adjBrightness * adjContrast + offset, 0.0f, 1.0f);
        return static_cast<std::uint32_t>(static_cast<int>(y * 255.0f));
    };
    // Each step over all the colours at once: the recolouring goes much faster that way.
    std::vector<double> channels;
    utils::mapColors(surface, [&](std::uint32_t* colors, std::size_t count) {
        channels.resize(3 * count);
        for (std::size_t i = 0; i < count; ++i) {
            float h = 0.0f;
            float s = 0.0f;
            float v = 0.0f;
            // Colours are packed with red in the lowest byte; blue is read without a mask, so the
            // top byte must be zero.
            utils::rgbToHsv(static_cast<float>(colors[i] & 0xFF) / 255.0f,
                            static_cast<float>(colors[i] >> 8 & 0xFF) / 255.0f,
                            static_cast<float>(colors[i] >> 16) / 255.0f, h, s, v);
            const Color c = utils::hsv2rgb(h + adjHueShift, s * adjSaturation, v);
            channels[3 * i] = c.r;
            channels[3 * i + 1] = c.g;
            channels[3 * i + 2] = c.b;
        }
        // Recolouring sits between the hue and saturation step and the brightness and contrast
        // step, so the latter act on the new colour.
        if (adjRecolor)
            recolour.apply(channels.data(), count);
        for (std::size_t i = 0; i < count; ++i) {
            colors[i] = channel(static_cast<float>(channels[3 * i])) |
                        channel(static_cast<float>(channels[3 * i + 1])) << 8 |
                        channel(static_cast<float>(channels[3 * i + 2])) << 16;
        }
    });
}

// ---- timeline and scripts ----------------------------------------------------------------------

void ImgElement::draw(const DeviceSegment& segment, Rectf trackRect, float offset, float alpha)
{
    const Rectf r = getTrackRect(trackRect, offset);
    const gl::TextureRef texture = getTexture();
    // This height also sets the horizontal scale: for 160 texture rows and a row 400 pixels wide,
    // the area is 800 columns, two per pixel. Columns beyond the picture's width rely on the
    // texture's repeat wrap.
    const int h = texture->getHeight();
    // The picture at the aspect it has in an 80-pixel row, repeating to the right.
    const Area area(0, 0, static_cast<int>((r.x2 - r.x1) / 80.0f * static_cast<float>(h)), h);
    if (!segment.hardware.hasHwType()) {
        Draw::textureAreaGray(texture, r, area, 1.0f, alpha);
        Draw::texture(UiTextures::alert, Rectf(r.x1 + 3, r.y2 - 16, r.x1 + 3 + 14, r.y2 - 16 + 13));
        return;
    }
    if (isDetailedDraw(r, segment))
        drawDetailed(r, segment, alpha);
    else
        Draw::textureAreaAlpha(texture, r, area, alpha);
    drawIcons(r, keepOrigSize, keepOriginalSize, adjFpsEnabled, curvature.stabilize);
}

std::string ImgElement::getQsfScript(const std::string& output)
{
    return "\n# INVALID ELEMENT - IMAGE REPLACED WITH BLACK COLOR \n" + std::to_string(startTime) + "ms: setrgb " +
           output + " 0ms > 0,0,0 \n";
}

// A count of 1 means this element is the sole holder; the counts are logged once either
// framebuffer has a second one.
void ImgElement::checkFboUseCount()
{
    const long own = fbo ? fbo.use_count() : 0;
    const long chain = modifierList.fbo ? modifierList.fbo.use_count() : 0;
    if (own < 2 && chain < 2)
        return;
    KS_LOG_I(getName() << " FBO use count: " << own);
    KS_LOG_I(" Modifier list FBO use count : " << chain);
}

} // namespace ks
