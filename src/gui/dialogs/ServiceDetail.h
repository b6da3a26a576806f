#pragma once
// The service dialog's right-hand column: the base of its detail pages, each a passive view over
// the marked device's handle, and the page shown while nothing is marked. Main thread only.
#include "ui/Content.h"

#include <memory>
#include <string>

namespace ks {

class DeviceHandle;
class DeviceList;

class ServiceDetailContent : public Content {
public:
    ServiceDetailContent(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<DeviceList> deviceList,
                         std::string& pageTitle);
    ~ServiceDetailContent() override;

    void update() override;
    void resize() override;
    void draw() override;
    // Builds the page for the handle marked now.
    virtual void init();

    std::shared_ptr<DeviceList> deviceList;
    std::shared_ptr<DeviceHandle> handle;
    // The dialog's heading over the column; the page writes it.
    std::string* pageTitle;
    vec2 startPos;
    vec2 topPos{7.0f, 2.0f};
    vec2 bottomPos{7.0f, 2.0f};
};

class ServiceDetailEmpty : public ServiceDetailContent {
public:
    using ServiceDetailContent::ServiceDetailContent;

    void init() override;
    void draw() override;

    static constexpr const char* text = "No device selected";
};

} // namespace ks
