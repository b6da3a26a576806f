#pragma once
// The service pages of the radio line: a radio prop reached through its remote, and the remote
// controller itself. Both only read what the devices last reported and queue the remote's
// commands; nothing here waits for a device. Main thread only.
#include "gui/dialogs/ServiceDetail.h"

#include <memory>
#include <string>
#include <vector>

namespace ks {

class RemoteDevice;
class SimpleText;
template <typename T>
class Combobox;
template <typename T>
class TextArrayNumeric;

// A radio prop behind a remote. While the remote is too old to serve it, its actions are inactive.
class ServiceDetailSlave : public ServiceDetailContent {
public:
    using ServiceDetailContent::ServiceDetailContent;
    ~ServiceDetailSlave() override;

    void init() override;
    void update() override;
    void draw() override;

    std::string temperatureText;
    std::string signalText;
    // Why a prop is greyed: its remote's firmware cannot serve it. Empty otherwise. It takes the
    // place of the memory row, which such a remote cannot read.
    std::string remoteNotice;
    std::shared_ptr<SimpleText> remoteNoticeLabel;
    std::vector<std::shared_ptr<UiComponent>> memoryRow;
    // The stage light's second (STM) chip; shown while such a prop is in its group.
    std::shared_ptr<ImgButton> stmButton;

private:
    void updateStmButton();
    void updateTemperatureText();
    void updateFormatButton();
    void updateRemoteNotice();
};

// The remote controller: pairing, radio channel, its own information and the commands it sends
// to the whole group. Its blockable buttons are inactive while the remote is not initialised,
// does not answer or is pairing.
class ServiceDetailMaster : public ServiceDetailContent {
public:
    using ServiceDetailContent::ServiceDetailContent;
    ~ServiceDetailMaster() override;

    void init() override;
    void update() override;
    void draw() override;

    std::string statusText;
    std::string groupSizeText;
    std::string remoteHardwareText;
    std::shared_ptr<Button> addToGroupButton;
    std::shared_ptr<Button> newPairingButton;
    std::shared_ptr<Button> finishAddButton;
    std::shared_ptr<Button> finishNewButton;
    std::shared_ptr<Button> resetButton;
    std::shared_ptr<Button> turnOffButton;
    std::shared_ptr<Button> uploadAudioButton;
    // 0 none, 1 this page added to the group, 2 it started a new pairing.
    int pairingMode = 0;
    std::shared_ptr<RemoteDevice> remote;
    std::shared_ptr<Combobox<int>> frequencyList;
    std::shared_ptr<SimpleText> frequencyLabel;
    std::shared_ptr<SimpleText> frequencyValueLabel;
    std::shared_ptr<Button> changeButton;
    std::shared_ptr<TextArrayNumeric<int>> customFrequencyField;
    std::string frequencyText;
    std::shared_ptr<SimpleText> secondFirmwareLabel;
    std::string secondFirmwareText;
    std::shared_ptr<ImgButton> secondUpdateButton;
    // The obsolete remote's sign beside its hardware row.
    std::shared_ptr<ImgButton> obsoleteButton;
    // What the frequency controls show and edit; the remote takes them every frame. Its own
    // values are atomics the serial thread reads, which a widget cannot bind to.
    int frequencySetting = -1;
    int customFrequency = 2400;

private:
    void addRemoteInfo(vec2 pos);
    void addFrequencyControls();
    void updateFrequency(bool pairing);
    void updatePairingButtons(bool pairing);
    void updateFirmwareRows();
    void clearMembers();
};

} // namespace ks
