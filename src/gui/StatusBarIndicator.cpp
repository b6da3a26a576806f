/*
 * Packs the indicator's fixed look and place into a function that the status bar can call with its
 * own rectangles.
 */
#include "gui/StatusBarIndicator.h"

#include "gui/DeviceIndicator.h"

namespace ks {

StatusBar::IndicatorMaker statusBarIndicator(std::shared_ptr<DeviceList> deviceList)
{
    // The list is captured by value, so the returned function shares ownership and can be called
    // after this one has ended.
    return [deviceList](Rectf& area, Rectf& clip) -> std::shared_ptr<UiComponent> {
        const ColorA grey(0.442f, 0.442f, 0.458f, 1.0f);
        const ColorA green(0.0f, 1.0f, 0.0f, 1.0f);
        const ColorA amber(1.0f, 0.752f, 0.0f, 1.0f);
        DeviceIndicator::Format f;
        f.hAlign = 1;
        f.vAlign = 2;
        f.iconColorNone = grey;
        f.iconColorConnected = green;
        f.iconColorWarning = amber;
        f.textColorNone = grey;
        f.textColorConnected = green;
        f.textColorWarning = amber;
        f.uploadMode = false;
        return std::make_shared<DeviceIndicator>(area, clip, vec2(410.0f, 0.0f), deviceList, f);
    };
}

} // namespace ks
