/*
 * Turns a flat picture into the columns a spinning prop shows, so that it appears bent around the
 * circle of rotation. The settings sit in a Variables object that the caller owns and the setters
 * write to, while the device and column time come from the owner info and a callback.
 * getOutputSize must run before apply, because it works out the pass count and picture proportions
 * that apply hands to the shader. checkChanged compares against remembered inputs to tell whether
 * a new rendering is due.
 */
#include "elements/CurvatureModifier.h"

#include "props/PreviewSettings.h"
#include "utils/Fbo.h"
#include "utils/SafeGet.h"

#include "fw/GlState.h"

#include <cmath>
#include <numbers>

namespace ks {

namespace {

// One stabilized rotation: 140 rotations per minute.
constexpr double kStabilizedRpm = 140.0;

} // namespace

// Neither warp nor stabilize is stored: the presence of the object itself stands for warp, so
// calling this with warp off would turn it on at the next read.
void CurvatureModifier::Variables::write(fw::JsonTree& modifier) const
{
    auto node = fw::JsonTree::makeObject("CurvatureModifier");
    node.addChild(fw::JsonTree("radialLength", radialLength));
    node.addChild(fw::JsonTree("scaleX", scaleX));
    node.addChild(fw::JsonTree("scaleY", scaleY));
    node.addChild(fw::JsonTree("positionX", positionX));
    node.addChild(fw::JsonTree("positionY", positionY));
    node.addChild(fw::JsonTree("wrapX", static_cast<unsigned>(wrapX)));
    node.addChild(fw::JsonTree("wrapY", static_cast<unsigned>(wrapY)));
    node.addChild(fw::JsonTree("rpm", rpm));
    // Left out at 0, which is also what read falls back to.
    if (startAngle != 0.0f)
        node.addChild(fw::JsonTree("startAngle", startAngle));
    modifier.addChild(node);
}

void CurvatureModifier::Variables::read(const fw::JsonTree& modifier)
{
    const bool keepStabilize = stabilize;
    *this = Variables();
    stabilize = keepStabilize;
    if (!modifier.hasChild("CurvatureModifier"))
        return;
    const fw::JsonTree& node = modifier.getChild("CurvatureModifier");
    radialLength = utils::safeGet(node, "radialLength", -1.0);
    scaleX = utils::safeGet(node, "scaleX", 1.0f);
    scaleY = utils::safeGet(node, "scaleY", 1.0f);
    positionX = utils::safeGet(node, "positionX", 0.0f);
    positionY = utils::safeGet(node, "positionY", 0.0f);
    wrapX = utils::safeGet(node, "wrapX", static_cast<uint32_t>(GL_CLAMP_TO_EDGE));
    wrapY = utils::safeGet(node, "wrapY", static_cast<uint32_t>(GL_CLAMP_TO_EDGE));
    rpm = utils::safeGet(node, "rpm", -1.0f);
    startAngle = utils::safeGet(node, "startAngle", 0.0f);
    warp = true;
}

CurvatureModifier::CurvatureModifier(Variables* variables, TrackOwnerInfo* ownerInfo,
                                     std::function<double()> columnTimeCallback)
    : columnTimeCallback(std::move(columnTimeCallback)), variables(variables), ownerInfo(ownerInfo),
      lastOwnerInfo(*ownerInfo)
{
    // Needs `this->`: the parameter of the same name hides the member and has already been moved
    // from.
    lastColumnTime = this->columnTimeCallback();
    if (variables->rpm == -1.0f)
        variables->rpm = PreviewSettings::get()->getRpm(ownerInfo->deviceConfig);
}

gl::GlslProgRef CurvatureModifier::getShader()
{
    static const gl::GlslProgRef program = loadShader("curvatureModifier.frag");
    return program;
}

// With a pivot distance of 10 and an LED length of 40 this gives 10 / 50 = 0.2. A density of 0
// gives no length, so a positive pivot distance yields 1.
double CurvatureModifier::pivotRatio(const DeviceConfig& config)
{
    const double r0 = config.getPivotDistance();
    const double density = config.getLedDensity();
    const double length = density > 0.0 ? 100.0 / density * config.getTotalResolution() : 0.0;
    const double outer = r0 + length;
    if (!(outer > 0.0) || !std::isfinite(outer))
        return 0.0;
    return r0 / outer;
}

// Divides the full circle by the angle one picture spans at the inner edge. Pivot 0.5 and ratio 2
// give atan(1), an eighth of a turn to each side, hence 4 copies; pivot 0 gives 2.
double CurvatureModifier::geometricPassCount(double pivot, double widthRatio)
{
    // A flat picture standing on the inner circle: its inner corners are this far from its axis.
    const double halfAngle = pivot > 0.0 ? std::atan((1.0 - pivot) * widthRatio * 0.5 / pivot) : std::numbers::pi / 2;
    if (!(halfAngle > 0.0))
        return 1.0;
    const double n = std::round(1.0 / (halfAngle / std::numbers::pi));
    return std::isfinite(n) && n >= 1.0 ? n : 1.0;
}

ivec2 CurvatureModifier::getOutputSize(int32_t width, int32_t height)
{
    const double t = columnTimeCallback();
    lastColumnTime = t;
    const double rpm = variables->stabilize ? kStabilizedRpm : variables->rpm;
    widthRatio = height > 0 ? static_cast<double>(width) / height : 1.0;
    double n = variables->radialLength;
    // Written this way to catch NaN too. The computed count is stored back, so later calls keep it
    // even when the picture's proportions change.
    if (!(n > 0.0)) {
        n = geometricPassCount(pivotRatio(ownerInfo->deviceConfig), widthRatio);
        variables->radialLength = n;
    }
    radialCount = n;
    // A speed or column time of 0 or less (or one read as garbage) leaves one column.
    columnCount = rpm > 0.0 && t > 0.0 ? 60000000.0 / rpm / t / n : 1.0;
    if (!std::isfinite(columnCount) || columnCount <= 0.0)
        columnCount = 1.0;
    // Capped before the cast, since converting a double beyond int32_t is undefined. At 140 rpm, a
    // column time of 1000 and 4 passes, 107.14 columns become 107, while columnCount keeps the
    // fraction.
    const double rounded = std::min(std::round(columnCount), 2147483647.0);
    return utils::clampToMaxTextureSize({static_cast<int32_t>(rounded), ownerInfo->deviceConfig.getTotalResolution()});
}

void CurvatureModifier::apply(const gl::TextureRef& input, const gl::FboRef& output)
{
    input->setWrap(variables->wrapX, variables->wrapY);
    {
        utils::ScopedFboDraw scope(output);
        gl::clear(ColorA(0, 0, 0, 1), false);
    }
    const gl::GlslProgRef program = getShader();
    // The shader takes the share of the circle one pass covers: 4 passes give 0.25. A count set
    // since the last getOutputSize has no effect here yet, unlike scale and position.
    program->uniform("radialLength", static_cast<float>(1.0 / radialCount));
    program->uniform("widthRatio", static_cast<float>(widthRatio));
    program->uniform("pivotDistance", static_cast<float>(pivotRatio(ownerInfo->deviceConfig)));
    program->uniform("scale", vec2(variables->scaleX, variables->scaleY));
    program->uniform("position", vec2(variables->positionX, variables->positionY));
    drawThrough(program, input, output);
    // Wrap mode belongs to the texture, not to this draw, so it would otherwise carry over to the
    // next user of the input.
    input->setWrap(GL_REPEAT, GL_REPEAT);
}

// Runs through the three checks without returning early, so one call takes in simultaneous changes
// and the next doesn't report them again. Values written straight into the Variables go unnoticed;
// only the setters raise the flag.
bool CurvatureModifier::checkChanged()
{
    bool result = false;
    if (*ownerInfo != lastOwnerInfo) {
        lastOwnerInfo = *ownerInfo;
        result = true;
    }
    const double t = columnTimeCallback();
    if (t != lastColumnTime) {
        lastColumnTime = t;
        result = true;
    }
    if (changed) {
        changed = false;
        result = true;
    }
    return result;
}

void CurvatureModifier::setRadialLength(float value)
{
    // Stabilized, 2.6 becomes 3 and 0.4 becomes 0, which makes the next getOutputSize compute the
    // count from the geometry.
    variables->radialLength = variables->stabilize ? std::round(static_cast<double>(value)) : value;
    changed = true;
}

void CurvatureModifier::setScale(float x, float y)
{
    variables->scaleX = x;
    variables->scaleY = y;
    changed = true;
}

void CurvatureModifier::setPosition(float x, float y)
{
    variables->positionX = x;
    variables->positionY = y;
    changed = true;
}

// Returns a changed copy and leaves the current settings alone. The proportions are those of the
// last getOutputSize, or square before it.
CurvatureModifier::Variables CurvatureModifier::getTrailAlignedVariables() const
{
    Variables v = *variables;
    v.scaleX = v.scaleY = 1.0f;
    v.positionX = v.positionY = 0.0f;
    v.radialLength = geometricPassCount(pivotRatio(ownerInfo->deviceConfig), widthRatio);
    return v;
}

CurvatureModifier::Variables CurvatureModifier::getCircleFitVariables() const
{
    Variables v = *variables;
    // The LED length as a share of the outer diameter. A pivot ratio of 0.2 gives scale 0.4 and
    // positionY (2.5 - 1) / 2 = 0.75; a ratio of 1 gives scale 0, where the division must be
    // skipped.
    const double s = (1.0 - pivotRatio(ownerInfo->deviceConfig)) * 0.5;
    v.radialLength = 1.0;
    v.scaleX = v.scaleY = static_cast<float>(s);
    v.positionX = 0.0f;
    v.positionY = s > 0.0 ? static_cast<float>((1.0 / s - 1.0) * 0.5) : 0.0f;
    return v;
}

} // namespace ks
