#include "gui/dialogs/ServiceDetail.h"

#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "draw/Draw.h"

#include <utility>

namespace ks {

ServiceDetailContent::ServiceDetailContent(Rectf& contentRect_, Rectf& windowRect_,
                                           std::shared_ptr<DeviceList> deviceList_, std::string& pageTitle_)
    : Content(contentRect_, windowRect_), deviceList(std::move(deviceList_)), pageTitle(&pageTitle_)
{
    background = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    resize();
}

ServiceDetailContent::~ServiceDetailContent() = default;

void ServiceDetailContent::update()
{
    if (!active)
        return;
    for (const auto& c : components)
        c->update();
}

void ServiceDetailContent::resize()
{
    contentRect = viewRect;
    startPos = contentRect.getUpperLeft() + vec2(7.0f, 20.0f);
    for (const auto& c : components)
        c->resize();
    dirty = true;
}

void ServiceDetailContent::draw()
{
}

void ServiceDetailContent::init()
{
}

void ServiceDetailEmpty::init()
{
    handle.reset();
    components.clear();
    pageTitle->clear();
    dirty = true;
}

void ServiceDetailEmpty::draw()
{
    if (!active)
        return;
    Draw::rect(viewRect, background);
    const float width = Draw::textWidth(text, 13.0f).x;
    Draw::text(text, contentRect.getUpperLeft() + vec2((200.0f - width) / 2.0f, 250.0f), ColorA(1.0f, 1.0f, 1.0f, 1.0f),
               0, 13.0f);
}

} // namespace ks
