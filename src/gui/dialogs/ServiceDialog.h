#pragma once
// The service dialog: a header band with the "Active:" switch (radio props in range only), the
// filter column, the device list and the detail page of the marked device. It follows the device
// list every frame: when the entries change (a device arrives, leaves or is swapped for another)
// the filter column and the list are rebuilt and the page follows the marked device. Built once
// by the main window and shown on action 72. Main thread only.
#include "ui/Content.h"
#include "ui/Dialog.h"

#include <memory>
#include <string>
#include <vector>

namespace ks {

class DeviceList;
class ScrollableWindow;
class ServiceDetailContent;
class ServiceDetailMaster;
class ServiceDetailRq2;
class ServiceDetailSlave;
class ServiceDetailZpoi;
class ServiceFilterContent;
class ServiceListContent;
class UpdateFwManager;

class ServiceHeaderContent : public Content {
public:
    ServiceHeaderContent(Rectf& contentRect, Rectf& windowRect);
    ~ServiceHeaderContent() override;
};

class ServiceDialog : public Dialog {
public:
    // 1035 px wide, at least 530 high, half the window's height otherwise.
    static Dialog::Format makeFormat();

    ServiceDialog(std::shared_ptr<DeviceList> deviceList, std::shared_ptr<UpdateFwManager> updateFwManager,
                  Dialog::Format format);
    ~ServiceDialog() override;

    void resize() override;
    void update() override;
    void draw() override;
    void mouseDoubleClick(fw::MouseEvent& event) override;
    void onOpen() override;
    void onClose() override;

    void refresh();
    // Index of the page shown in the detail column (0: nothing marked).
    int shownPage() const { return activePage; }
    // The radio prop's page draws again when it is the one shown.
    void redrawRadioPropPage();

    std::shared_ptr<ScrollableWindow> detailWindow;
    static constexpr int emptyPageIndex = 0;
    static constexpr int zpoiPageIndex = 1;
    static constexpr int slavePageIndex = 2;
    static constexpr int masterPageIndex = 3;
    static constexpr int rq2PageIndex = 4;
    // In that order, which is their index in the detail window.
    std::vector<std::shared_ptr<ServiceDetailContent>> pages;
    std::shared_ptr<ServiceDetailZpoi> zpoiPage;
    std::shared_ptr<ServiceDetailSlave> slavePage;
    std::shared_ptr<ServiceDetailMaster> masterPage;
    std::shared_ptr<ServiceDetailRq2> rq2Page;
    std::string pageTitle;
    // Shown over the empty list while no device is connected: what to plug in.
    std::string emptyListText;
    std::shared_ptr<ServiceFilterContent> filterContent;
    std::shared_ptr<ServiceListContent> listContent;
    std::shared_ptr<ServiceHeaderContent> headerContent;
    std::shared_ptr<DeviceList> deviceList;
    bool refreshRequested = false;
    Rectf filterRect;
    Rectf listRect;
    Rectf detailRect;
    Rectf headerRect;

private:
    void layout();
    // What the list shows, entry by entry: the device behind each handle, or a pairing entry's
    // name. Two frames with the same count may still list different devices.
    std::vector<std::string> entryIdentities();

    std::vector<std::string> lastEntries;
    int activePage = 0;
};

} // namespace ks
