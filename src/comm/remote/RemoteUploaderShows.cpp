// Show uploads through the remote: QSF records and compiled pixel shows, the older remotes'
// queued upload, and the bank erase.
#include "comm/AbstractSerial.h"
#include "comm/RqProductCodes.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteUploader.h"
#include "comm/remote/RqFirmware.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/remote/SlaveList.h"
#include "formats/DataCache.h"
#include "formats/QsfCommand.h"
#include "formats/ZpoiCompiler.h"
#include "fw/Log.h"

#include <vector>

namespace ks {
namespace {

bool validBank(int bank)
{
    // The cast turns a negative bank into a large number, so one comparison covers both ends: -1
    // becomes 4294967295 and is refused.
    return static_cast<unsigned>(bank) < 4;
}

std::string hexBytes(const std::string& raw)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(raw.size() * 2);
    for (const char c : raw) {
        // A plain char may be signed; without the cast a byte of 0x80 or more could give a
        // negative index into the digits. 0xA5 becomes "a5", high half first.
        const auto byte = static_cast<uint8_t>(c);
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// The little-endian show identifier the compiled show begins with, most significant byte first.
std::string showFileId(const std::string& raw)
{
    // Show bytes 78 56 34 12 give "12345678". A show shorter than four bytes has the missing ones
    // filled in as "00".
    std::string id;
    for (int i = 3; i >= 0; --i)
        id += hexBytes(raw.size() > static_cast<size_t>(i) ? raw.substr(static_cast<size_t>(i), 1) : std::string(1, '\0'));
    return id;
}

} // namespace

int RemoteUploader::blockSizeFor(int firmwareDate, RemoteType kind, bool binary)
{
    // The limit itself still belongs to the small blocks: a remote dated exactly 20210720 gets
    // 128.
    if (firmwareDate <= largeBlockFirmwareDate)
        return 128;
    // A newer remote of kind New gets 384, or 768 for binary data; other kinds start from 480.
    const int size = kind == RemoteType::New ? 384 : 480;
    return binary ? size * 2 : size;
}

bool RemoteUploader::binaryZpoiTransfer(int remoteDate, int propFirmware, RemoteType kind)
{
    // Remote and prop must both be new enough and the remote of kind New; if one condition fails,
    // the show is sent as hex text.
    return remoteDate >= binaryFirmwareDate && propFirmware >= binaryFirmwareDate && kind == RemoteType::New;
}

void RemoteUploader::uploadQsfSequence(SlaveDeviceRef slave, int bank, DataCacheRef data)
{
    KS_LOG_I("RemoteUploader UPLOAD QSF");
    if (!slave)
        return;
    slave->waiting = false;
    if (!validBank(bank) || !data || data->isEmpty())
        return;
    this->bank = bank;
    // The date in the prop's rqFirmware takes precedence; the remote's date is used only when the
    // prop has none.
    const int date = slave->rqFirmware ? slave->rqFirmware->firmwareDate.load() : remoteDate();
    if (date < legacyFirmwareDate) {
        legacyUploadQsf(bank, data, slave);
        return;
    }
    // Each command counts as 12 bytes, so 100 commands need 1200. The check comes before the port
    // is taken, so a refusal leaves nothing to release.
    const int size = static_cast<int>(12 * data->getQsfData().commands.size());
    if (!slave->mainVariables->isSpaceAvailable(size, -1)) {
        slave->setLastMessage(DeviceMessage::sequenceTooLargeText(bank));
        return;
    }
    slave->uploadSize = size;
    prepareUploadQsf(bank, data, slave);
}

void RemoteUploader::prepareUploadQsf(int bank, DataCacheRef data, SlaveDeviceRef slave)
{
    KS_LOG_I("Prepare UPLOAD QSF");
    if (!slave || !data || !isRq1ProductCode(slave->mainVariables->getProductId())) {
        KS_LOG_I("Error, this device not support QSF!");
        return;
    }
    KS_LOG_I("Yes, this is RQ1 device with new firmware!");
    // Taken only after the last check that can return early, because from here on the port and the
    // queue stay claimed for the transfer.
    takePort(*slave);
    const int size = blockSizeFor(remoteDate(), remoteKind(), false);
    const QsfCommandList list = data->getQsfData();
    // The file id comes from makeSequenceUidText(), unlike a pixel show, whose id is read from its
    // own first bytes.
    startTransfer(std::make_shared<RemoteUploadContainer>(slave, cmdQueue, callbackUploading, bank,
                                                          makeSequenceUidText(10), list.name, list.toHex(), "i",
                                                          size, false, clock));
}

void RemoteUploader::uploadZpoiSequence(SlaveDeviceRef slave, int bank, std::string name, DataCacheRef data)
{
    KS_LOG_I("RemoteUploader UPLOAD ZPOI");
    if (!slave)
        return;
    slave->waiting = false;
    // Missing data counts as size 0 here and is turned away by the data check further down.
    const int size = data ? static_cast<int>(data->getBinarySize()) : 0;
    if (!slave->mainVariables->isSpaceAvailable(size, -1)) {
        slave->setLastMessage(DeviceMessage::sequenceTooLargeText(bank));
        return;
    }
    if (!validBank(bank) || !data || data->isEmpty())
        return;
    slave->uploadSize = size;
    this->bank = bank;
    const std::string product = slave->mainVariables->getProductId();
    // The first letter of the product id decides; a prop whose id is still empty is refused as
    // well.
    if (product.empty() || product[0] != radioPropLineLetter)
        return;
    prepareUploadZpoi(bank, std::move(name), data, slave);
}

void RemoteUploader::prepareUploadZpoi(int bank, std::string name, DataCacheRef data, SlaveDeviceRef slave)
{
    KS_LOG_I("Prepare UPLOAD ZPOI");
    if (!slave || !data)
        return;
    const int propFirmware = slave->mainVariables->firmwareVersion;
    KS_LOG_I("Slave FW: " << propFirmware);
    // This one decision sets the block size, the form of the payload and the container's flag
    // below. The three must agree, or the container would treat hex text as raw bytes or the
    // reverse.
    const bool binary = binaryZpoiTransfer(remoteDate(), propFirmware, remoteKind());
    if (binary)
        KS_LOG_I("Binary upload supported");
    takePort(*slave);
    const int size = blockSizeFor(remoteDate(), remoteKind(), binary);
    const std::string raw = data->getRqvData();
    // The id is taken from the raw bytes in both modes, never from the hex text.
    const std::string fileId = showFileId(raw);
    startTransfer(std::make_shared<RemoteUploadContainer>(slave, cmdQueue, callbackUploading, bank, fileId,
                                                          std::move(name), binary ? raw : hexBytes(raw), "e", size,
                                                          binary, clock));
}

// Builds the whole upload as one list: switch on, clear the bank, write the blocks, update, switch
// off, list the shows. No container follows the replies; progress and the end reach the prop
// through callbacks attached to the records.
void RemoteUploader::legacyUploadQsf(int bank, DataCacheRef data, SlaveDeviceRef slave)
{
    KS_LOG_I("Legacy UPLOAD QSF");
    if (!slave || !data || !cmdQueue)
        return;
    if (cmdQueue->serial)
        cmdQueue->serial->busy.exchange(true);
    uploading = true;
    cmdQueue->lock();
    slave->uploading = true;
    // Commands still waiting are dropped after the lock is taken, so the run starts on an empty
    // queue.
    cmdQueue->clear();

    const QsfCommandList list = data->getQsfData();
    const size_t chunks = list.blockCount();
    const std::string a = slave->getCmdAddress();
    const std::string loprc = "loprc " + a;
    std::vector<RemoteCmd> records;

    records.push_back(RemoteCmd("ldson " + a).setDoneCallback(slave->callbackInitUpload));
    RemoteCmd clear("ldsclear " + a + "," + std::to_string(bank));
    clear.followUp = loprc;
    records.push_back(clear);
    for (size_t i = 0; i < chunks; ++i) {
        // With 8 blocks each one adds 12.5: block 2 reports 25 and the last one 87. The 100 comes
        // from the "ldsoff" record. Without blocks the loop does not run, so nothing is divided by
        // zero.
        const int progress = static_cast<int>(static_cast<float>(i) * (100.0f / static_cast<float>(chunks)));
        RemoteCmd write = RemoteCmd("ldswrite " + a + "," + list.blockText(i, bank))
                              .setProgressCallback(slave->callbackProgress, progress);
        write.followUp = loprc;
        write.delayAfterMs = 10;
        write.retryOnError1 = true;
        records.push_back(write);
    }
    RemoteCmd update("ldsupdate " + a + "," + std::to_string(bank) + ",-1");
    update.followUp = loprc;
    records.push_back(update);
    RemoteCmd off = RemoteCmd("ldsoff " + a).setProgressCallback(slave->callbackProgress, 100);
    off.followUp = loprc;
    records.push_back(off);
    RemoteCmd end = RemoteCmd("slist " + a).setLegacyEndCallback(slave->callbackLegacyEndUpload, bank, list.name);
    // The queue was locked above and this record gives it back, so it has to stay the last of the
    // run.
    end.releaseLock = true;
    records.push_back(end);
    cmdQueue->addAll(records);
}

void RemoteUploader::eraseBank(unsigned bank)
{
    if (slaveList)
        eraseBank(bank, slaveList->getSelectedSlaves());
}

// Queues the erase for each prop, as ldson, ldsclear and ldsoff for older remotes and as dcmd
// commands for the others. Both variants end with a list request that carries the callback.
void RemoteUploader::eraseBank(unsigned bank, const std::vector<SlaveDeviceRef>& props)
{
    if (bank > 3 || !cmdQueue)
        return;
    const int index = static_cast<int>(bank);
    for (const auto& slave : props) {
        const bool legacy = remoteDate() < legacyFirmwareDate;
        if (!legacy && slave->mainVariables->getBank(index).uid.empty()) {
            KS_LOG_I("Erase of bank " << index + 1 << " skipped, no show file listed: " << slave->getCmdAddress());
            continue;
        }
        // Set after the skip above, so a prop that is sent nothing is not left marked as pending.
        slave->uploadPending = true;
        const std::string a = slave->getCmdAddress();
        std::string last;
        if (legacy) {
            cmdQueue->add("ldson " + a);
            cmdQueue->addWithFollowUp("ldsclear " + a + "," + std::to_string(index), "loprc " + a);
            cmdQueue->add("ldsoff " + a);
            last = "slist " + a;
        } else {
            // This command counts banks from 1 while "ldsclear" counts from 0: index 2 is sent as
            // 3 here and as 2 there. The uid in the next command cannot be empty, thanks to the
            // skip above.
            cmdQueue->add("dcmd " + a + ",sm " + std::to_string(index + 1) + " 0");
            cmdQueue->add("dcmd " + a + ",fd " + slave->mainVariables->getBank(index).uid);
            last = "dcmd " + a + ",sd";
        }
        RemoteCmd record = RemoteCmd(last).setAfterErasingCallback(slave->callbackAfterErasing, index);
        // A remote that falls silent mid-erase is heard of too: the prop's banks are then unknown
        // and no longer shown as they were before the erase.
        record.callbackAlways = true;
        cmdQueue->addRecord(record);
    }
}

} // namespace ks
