/*
 * Keeps one status line in step with the device list by asking it afresh instead of waiting for
 * notifications. updateState derives text, icon, state and colours; update calls it first,
 * compares the result with remembered values, lays the line out again when its width may have
 * changed and sets dirty when a redraw is due. draw uses the rectangles resize computed. Mouse
 * moves set hovered, which the next updateState turns into colours and which a press needs to open
 * the device list.
 */
#include "gui/DeviceIndicator.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/CursorState.h"
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "draw/Draw.h"
#include "draw/UiTextures.h"

#include <cmath>

namespace ks {

namespace {

constexpr float kFontSize = 13.0f;

} // namespace

DeviceIndicator::DeviceIndicator(Rectf& parentRect_, Rectf& clipRect_, const vec2& offset_,
                                 std::shared_ptr<DeviceList> deviceList_, const Format& format)
    : UiComponent(parentRect_, clipRect_, offset_, format.hAlign, format.vAlign),
      iconColorConnected(format.iconColorConnected), iconColorNone(format.iconColorNone),
      iconColorWarning(format.iconColorWarning), textColorConnected(format.textColorConnected),
      textColorNone(format.textColorNone), textColorWarning(format.textColorWarning), uploadMode(format.uploadMode),
      deviceList(std::move(deviceList_))
{
    icon = UiTextures::handleUsb;
    // Has to come before resize, which measures the text set here.
    updateState();
    resize();
}

DeviceIndicator::~DeviceIndicator() = default;

bool DeviceIndicator::isWarningShown()
{
    return !uploadMode && (deviceList->isAnyFirmwareOutOfDate() || deviceList->hasClassicRemote());
}

std::string DeviceIndicator::getHandleText(DeviceHandle& handle)
{
    const std::string firmware = handle.getFirmwareText();
    return firmware.empty() ? handle.getName() : handle.getName() + " " + firmware;
}

std::string DeviceIndicator::getTooltipText()
{
    if (deviceList->hasClassicRemote())
        return "Obsolete RQ Remote\nconnected, please upgrade\nto the new type.\n";
    const auto names = deviceList->getOutOfDateFirmwareNames();
    if (names.empty())
        return "Open device list";
    // Which devices: with several connected the warning alone does not say.
    std::string text = "Firmware is out of date";
    for (const auto& name : names)
        text += "\n" + name;
    return text;
}

void DeviceIndicator::updateState()
{
    const size_t count = deviceList->getConnectedDeviceCount();
    if (count == 0) {
        text = "No device connected";
        icon = UiTextures::handleUsb;
        state = 0;
        iconColor = iconColorNone;
        textColor = textColorNone;
    } else {
        const auto handle = deviceList->getUploadSelectedHandle();
        // In upload mode without a chosen device the line falls back to the plain count of
        // connected devices.
        if (uploadMode && handle) {
            iconColor = iconColorConnected;
            textColor = textColorConnected;
            text = getHandleText(*handle);
            if (handle->isSlaveHandle()) {
                if (handle->isInRange()) {
                    icon = UiTextures::handleRemote;
                    state = 1;
                } else {
                    icon = UiTextures::handleNotInRange;
                    state = 2;
                    // A silent remote cuts every prop off: that is the news, not the prop's range.
                    const auto remote = handle->getRemoteDevice();
                    // The remote can be missing, so it is tested before its flag is read.
                    text = remote && remote->notResponding ? "The RQ Remote does not answer" : "Not in range";
                }
            } else {
                icon = UiTextures::handleUsb;
                state = 0;
            }
        } else {
            const bool warning = isWarningShown();
            iconColor = warning ? iconColorWarning : iconColorConnected;
            textColor = warning ? textColorWarning : textColorConnected;
            text = "Connected devices: " + std::to_string(count);
        }
    }
    // The branches above have just set both colours anew, so the blend does not build up from one
    // update to the next; a channel of 0.2 becomes 0.6. The icon takes the text's blended colour,
    // not a blend of its own.
    if (!uploadMode && hovered) {
        // Halfway to opaque white.
        textColor = (textColor + ColorA(1.0f, 1.0f, 1.0f, 1.0f)) * 0.5f;
        iconColor = textColor;
    }
}

void DeviceIndicator::update()
{
    updateState();
    const size_t count = deviceList->getConnectedDeviceCount();
    if (count != lastDeviceCount) {
        lastDeviceCount = count;
        dirty = true;
    }
    // The warning icon widens the line, whichever of its two reasons came or went.
    const bool warning = isWarningShown();
    if (warning != warningShown) {
        warningShown = warning;
        resize();
        dirty = true;
    }
    if (!uploadMode)
        tooltip = getTooltipText();
    // The text is laid out again when it differs from the one last laid out: going from 9 to 10
    // devices widens the line, and with the old layout the icon would sit too close to it.
    if (text != layoutText) {
        layoutText = text;
        resize();
        dirty = true;
    }
    if (state != lastState || hovered != lastHovered) {
        lastState = state;
        lastHovered = hovered;
        dirty = true;
    }
}

void DeviceIndicator::resize()
{
    // Asked afresh instead of read from warningShown, which update has not set yet when the
    // constructor calls this.
    const bool warning = isWarningShown();
    // Rebuilt at the origin on each call, because the offset below moves it in place and would
    // otherwise add up.
    warningRect = Rectf(0.0f, 0.0f, iconWidth, 19.0f);
    vec2 m = Draw::textWidth(text, kFontSize) + vec2(0.0f, 3.0f);
    if (warning)
        m.x += iconWidth;
    // The 34 is a gap of 7 plus the 27 of the device icon: a text 100 wide gives 134, or 161 with
    // the warning icon.
    localRect = Rectf(0.0f, 0.0f, std::round(m.x + 34.0f), std::round(m.y));
    // Brings rect up to date with the new localRect, so the icon and text positions below have to
    // come after it.
    updatePosition();
    iconRect = Rectf(0.0f, 0.0f, iconWidth, 19.0f).getOffset(vec2(rect.x1 + m.x + 7.0f, rect.y1));
    textPos = vec2(rect.x1, rect.y2 - 4.0f);
    if (warning) {
        textPos.x += iconWidth;
        warningRect.offset(vec2(rect.x1, rect.y1 - 1.0f));
    }
}

void DeviceIndicator::draw()
{
    if (!isVisible())
        return;
    if (isWarningShown())
        Draw::textureTinted(UiTextures::handleWarning, warningRect, iconColor);
    Draw::textureTinted(icon, iconRect, iconColor);
    Draw::text(text, textPos, textColor, 0, kFontSize);
}

void DeviceIndicator::mouseMove(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    hovered = contains(rect, vec2(event.getPos()));
    if (hovered && !uploadMode)
        requestTooltip(tooltip, rect);
}

void DeviceIndicator::mouseDown(fw::MouseEvent& event)
{
    // Relies on hovered from the last unhandled mouse move instead of testing the position of the
    // press.
    if (!event.isHandled() && hovered && event.isLeftDown() && !uploadMode)
        postAction(action::OpenService);
}

} // namespace ks
