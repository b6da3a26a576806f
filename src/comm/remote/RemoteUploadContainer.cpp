/*
 * Turns one file into a chain of remote commands, each sent by a method that sets `phase` first,
 * so the owner can tell from it what the next reply answers. The usual path is announce, blocks,
 * close, erase of the old show, bank list, free memory. `lastCommand` and `retryCount` belong to
 * the command in flight and serve its repeats. `message` doubles as the failure flag: once it is
 * set, the remaining steps still run, but the transfer counts as failed. The owner must send one
 * command at a time and wait for its reply.
 */
#include "comm/remote/RemoteUploadContainer.h"

#include "comm/RqProductCodes.h"
#include "comm/UploadTally.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RqFirmware.h"
#include "comm/remote/SlaveDevice.h"
#include "core/AppClock.h"
#include "fw/Log.h"
#include "utils/SerialUtils.h"
#include "utils/Text.h"
#include "utils/Time.h"

#include <cmath>

namespace ks {

std::string uploadPhaseText(int phase)
{
    switch (phase) {
    case InitUpload:
        return "Init Upload";
    case UploadingData:
        return "Uploading Data";
    case CloseFile:
        return "Close File";
    case CheckFile:
        return "Check File";
    case EraseOldShow:
        return "Erase Show";
    case LoadBanks:
        return "Load Banks";
    case LoadMemory:
        return "Load Memory";
    default:
        return {};
    }
}

RemoteUploadContainer::RemoteUploadContainer(std::shared_ptr<SlaveDevice> slave, std::shared_ptr<RemoteCmdQueue> cmdQueue,
                                             std::function<void(RemoteCmdList)> callback, int bank, std::string fileId,
                                             std::string showName, std::string data, std::string fileType,
                                             int blockSize, bool binary, Clock clock)
    : slave(std::move(slave)), fileId(std::move(fileId)), showName(std::move(showName)), bank(bank),
      fileType(std::move(fileType)), cmdQueue(std::move(cmdQueue)), callback(std::move(callback)),
      data(std::move(data)), binary(binary), blockSize(blockSize > 0 ? blockSize : 128), clock(std::move(clock))
{
    // Hex data spends two characters on a byte, so 2000 characters are announced as 1000 bytes;
    // binary data counts as it is. `this->` matters, because the parameter of the same name has
    // already been moved from.
    totalBytes = binary ? this->data.size() : this->data.size() / 2;
    totalBytesText = std::to_string(totalBytes);
    // The letter's case tells the two block forms apart in the command: "O" for a raw frame, the
    // default "o" for hex text.
    if (binary)
        blockPrefix = "O";
    const std::string rule(71, '=');
    stats << "\n" << rule << "\n" << "                        UPLOAD QSF STATISTICS\n" << rule << "\n";
}

double RemoteUploadContainer::now() const
{
    return clock ? clock() : appElapsedSeconds();
}

void RemoteUploadContainer::retire()
{
    *current = false;
}

std::string RemoteUploadContainer::address() const
{
    return slave ? slave->getCmdAddress() : std::string();
}

void RemoteUploadContainer::sendCommand(const std::string& text)
{
    lastCommand = RemoteCmd(text);
    // The handler holds the shared flag and a copy of the callback, not the container, so a reply
    // may arrive after the container is gone. The copy is taken now: changing `callback` later
    // affects only commands sent after that.
    lastCommand.setReplyCallbackAlways([live = current, handler = callback](RemoteCmdList reply) {
        if (!*live) {
            KS_LOG_I("UPLOAD - late reply of an ended transfer dropped: " << reply.command);
            return;
        }
        if (handler)
            handler(std::move(reply));
    });
    if (cmdQueue && cmdQueue->rqFirmware && cmdQueue->rqFirmware->remoteKind == RemoteType::Classic)
        lastCommand.delayBeforeReadMs = 100;
    // Each new command starts with its full number of tries; only sendCommandAgain() counts up.
    retryCount = 0;
    if (cmdQueue)
        cmdQueue->addUniqueRaw(lastCommand);
}

// The first send counts towards the limit. With a limit of 3 the first two failures queue the
// command again and the third returns false, which makes three sends in all.
bool RemoteUploadContainer::sendCommandAgain(int limit, bool log)
{
    ++retryCount;
    if (log)
        KS_LOG_I("UPLOAD PHASE - SEND COMMAND AGAIN - count: " << retryCount << " " << lastCommand.command);
    if (retryCount < limit) {
        if (cmdQueue)
            cmdQueue->addUniqueRaw(lastCommand);
        return true;
    }
    return false;
}

void RemoteUploadContainer::sendInitCommand()
{
    // Zero point for the creation, data end and total times in the statistics.
    startTime = now();
    KS_LOG_I("UPLOAD PHASE - 1 - InitUpload");
    phase = InitUpload;
    // Banks count from 0 here and from 1 in the command: bank 0 becomes "b1,". For -1, a file
    // without a bank, the field is left out altogether.
    const std::string bankText = bank != -1 ? "b" + std::to_string(bank + 1) + "," : std::string();
    sendCommand("hswr " + address() + "," + fileId + "," + fileType + "," + bankText + totalBytesText + "," +
                showName);
}

// The offset counts file bytes in both data forms and comes from the remote, so the same call
// serves the next block, a repeat and the end of the file.
void RemoteUploadContainer::sendHexBlock(int offset)
{
    // Getting back to a block ends a series of file checks, so the limit in checkFile() applies to
    // checks in a row, not to the whole transfer.
    checkCount = 0;
    phase = UploadingData;
    const std::string payload = getBlock(offset);
    if (!payload.empty()) {
        sendCommand("hswr " + address() + "," + blockPrefix + std::to_string(offset) + "," + payload);
    } else {
        KS_LOG_I("UPLOAD PHASE - 3 - CloseFile");
        // Replaces the phase set above, so the next reply is handled as the answer to the close
        // and not to a block.
        phase = CloseFile;
        utils::sleepMs(closePauseMs);
        sendCommand("hswr " + address() + ",h");
        dataEndTime = now() - startTime;
    }
    lastSentBlock = offset;
    if (slave && !data.empty()) {
        const float factor = binary ? 1.0f : 2.0f;
        // Offset 500 in 2000 hex characters gives 2 * 500 * 0.05 = 50 percent; the factor brings
        // the byte offset to the unit of data.size().
        slave->uploadProgress =
            static_cast<int>((factor * static_cast<float>(offset)) * (100.0f / static_cast<float>(data.size())));
    }
}

// Both sums wrap at 256 and cover the payload only, not the marker or the length. The bytes 41 42
// give sum1 = 41, 83 and sum2 = 41, C4, so the frame is 7F 00 02 41 42 C4 83. The receiver gets
// sum2 before sum1.
std::string RemoteUploadContainer::frame(const std::string& chunk)
{
    if (chunk.empty())
        return {};
    uint8_t sum1 = 0;
    uint8_t sum2 = 0;
    for (const char c : chunk) {
        sum1 = static_cast<uint8_t>(sum1 + static_cast<uint8_t>(c));
        sum2 = static_cast<uint8_t>(sum2 + sum1);
    }
    std::string out;
    out.reserve(chunk.size() + 5);
    out += '\x7f';
    // Two length bytes carry at most 65535; 800 bytes go out as 03 20.
    out += static_cast<char>((chunk.size() >> 8) & 0xff);
    out += static_cast<char>(chunk.size() & 0xff);
    out += chunk;
    out += static_cast<char>(sum2);
    out += static_cast<char>(sum1);
    return out;
}

std::string RemoteUploadContainer::getBlock(int offset) const
{
    // A negative offset never reaches here from the reply handler; treat it as past the end.
    if (offset < 0)
        return {};
    const size_t f = binary ? 1 : 2;
    const size_t start = static_cast<size_t>(offset) * f;
    // Needed before substr, which throws for a start beyond the end. The empty result is also what
    // makes sendHexBlock() close the file.
    if (start >= data.size())
        return {};
    // With hex data and a block size of 128, offset 128 takes the 256 characters from 256 on.
    // substr shortens the last block to what is left.
    const std::string chunk = data.substr(start, static_cast<size_t>(blockSize) * f);
    return binary ? frame(chunk) : chunk;
}

// Offsets 0, 128, 128, 128, 256 give two repeats and a longest run of two. A different offset ends
// the run but leaves the total and the maximum.
void RemoteUploadContainer::addBlockToStatistics(int offset)
{
    requestedBlocks.push_back(std::to_string(offset));
    if (offset == lastBlockIndex) {
        ++repeatCount;
        ++repeatRun;
        maxRepeatRun = std::max(maxRepeatRun, repeatRun);
    } else {
        repeatRun = 0;
    }
    lastBlockIndex = offset;
}

void RemoteUploadContainer::checkFile()
{
    if (checkCount < maxCheckFile) {
        KS_LOG_I("UPLOAD PHASE - ERROR - CheckFile");
        ++checkCount;
        phase = CheckFile;
        sendCommand("hswr " + address() + ",s");
    } else {
        // Set before the close is sent, so its reply finds a failed transfer and the bank's old
        // show is not erased.
        message = "ERROR: Uploading show interrupted";
        forceCloseFile();
    }
}

void RemoteUploadContainer::forceCloseFile(bool pause)
{
    KS_LOG_I("UPLOAD PHASE - 3 - CloseFile");
    phase = CloseFile;
    if (pause)
        utils::sleepMs(closePauseMs);
    sendCommand("hswr " + address() + ",h");
    dataEndTime = now() - startTime;
}

// Goes by the bank list as last read, not by a new request. Files without a bank and numbers
// outside 0 to 3 have nothing to erase.
bool RemoteUploadContainer::needEraseBank() const
{
    if (bank < 0 || bank > 3 || !slave)
        return false;
    const std::string uid = slave->mainVariables->getBank(bank).uid;
    KS_LOG_I("UPLOAD PHASE - Need erase bank? - uid: " << uid);
    return !uid.empty();
}

// Call it only after needEraseBank() returned true: the bank is used as an index here without
// another range check, and the identifier comes from the same list entry.
void RemoteUploadContainer::sendEraseOldShow()
{
    const std::string uid = slave ? slave->mainVariables->getBank(bank).uid : std::string();
    KS_LOG_I("UPLOAD PHASE - 4 - EraseOldShow - uid: " << uid);
    phase = EraseOldShow;
    sendCommand("dcmd " + address() + ",fd " + uid);
}

void RemoteUploadContainer::sendLoadBanks()
{
    KS_LOG_I("UPLOAD PHASE - 5- LoadBanks");
    phase = LoadBanks;
    sendCommand("dcmd " + address() + ",sd");
}

void RemoteUploadContainer::checkBanksReply(const RemoteCmdList& reply)
{
    if (!slave)
        return;
    // The check is handed to the prop before the new list is parsed. After an earlier failure its
    // message is shown instead, so the first cause is not covered by a missing bank entry.
    if (message.empty())
        slave->setUploadCheck(bank, "Sequence \"" + showName + "\" not uploaded to bank: " + std::to_string(bank + 1));
    else
        setSlaveMessage(message);
    slave->parseBanks(reply);
    // Must follow parseBanks(), otherwise it would judge the bank by the entry from before the
    // transfer. An earlier failure rules out confirmation even if the bank shows a name, which may
    // be the old show's.
    bankConfirmed = message.empty() && bank >= 0 && bank < 4 && !slave->mainVariables->getBank(bank).name.empty();
}

void RemoteUploadContainer::sendLoadMemory(int p)
{
    if (p == OtaLoadMemory)
        KS_LOG_I("OTA UPDATE - OtaLoadMemory");
    else
        KS_LOG_I("UPLOAD PHASE - 6- LoadMemory");
    // The caller's phase decides who handles the reply: LoadMemory ends a show transfer,
    // OtaLoadMemory belongs to the second-chip update. The command is the same for both and
    // depends only on the product.
    phase = p;
    const std::string product = slave ? slave->mainVariables->getProductId() : std::string();
    const bool dcr = isRq1ProductCode(product) || isZpoiLineCode(product);
    sendCommand("dcmd " + address() + (dcr ? ",fsi" : ",fse"));
}

void RemoteUploadContainer::loadMemoryReply(const RemoteCmdList& reply)
{
    if (slave)
        slave->mainVariables->storeFreeMemory(utils::safeStoi(reply.getLine("DCR").rest, -1));
}

void RemoteUploadContainer::setSlaveMessage(const std::string& text)
{
    if (slave)
        slave->setLastMessage(text);
}

void RemoteUploadContainer::markBankUnknown()
{
    if (!slave || bank < 0 || bank > 3)
        return;
    BankInfo unknown;
    unknown.unknown = true;
    slave->mainVariables->setBank(bank, unknown);
}

bool RemoteUploadContainer::succeeded() const
{
    // A file without a bank has no list to confirm it.
    return message.empty() && (bank == -1 || bankConfirmed);
}

void RemoteUploadContainer::writeStatistics()
{
    totalTime = now() - startTime;
    // Rounded up because a short last block is still a block: 1000 bytes at 128 each are 7.8, so
    // 8.
    const float blocks = std::ceil(static_cast<float>(totalBytes) / static_cast<float>(blockSize));
    stats << "\t Size:\n"
          << "\t\t Total: " << totalBytes << " byte\n"
          << "\t\t Block size: " << blockSize << " byte\n"
          << "\t\t Num. of blocks: " << blocks << "\n"
          << "\n"
          << "\t Repeats & errors:\n"
          << "\t\t Num. of repats: " << repeatCount << "\n"
          << "\t\t Max repeats of same block: " << maxRepeatRun << "\n"
          << "\t\t Check file calls: " << checkFileCalls << "\n"
          << "\n"
          << "\t Time: \n"
          << "\t\t Create file time: " << createFileTime << " sec\n"
          << "\t\t End of uploading data: " << dataEndTime << " sec\n"
          << "\t\t Total time: " << totalTime << " sec\n"
          << "\n\n"
          << "============================END=OF=STATISTICS==========================\n";
    // Told to the upload's tally (or the status line) for the prop whose transfer this was.
    if (succeeded()) {
        tellUploadOutcome(slave.get(), true, UploadTally::finishedText(totalTime));
    } else if (bank >= 0 && bank <= 3 && !message.starts_with(failurePrefix())) {
        // A message that is already the whole status text was told by whoever wrote it.
        tellUploadOutcome(slave.get(), false, failureText());
    }
    KS_LOG_I(stats.str());
}

std::string RemoteUploadContainer::failurePrefix() const
{
    return "Upload to Bank " + std::to_string(bank + 1) + " failed: ";
}

std::string RemoteUploadContainer::failureText() const
{
    // For bank 0, "WATCHDOG: Uploading show interrupted" followed by a phase line becomes "Upload
    // to Bank 1 failed: Uploading show interrupted". Without a line break find returns npos and
    // the whole message is kept.
    std::string reason = message.substr(0, message.find('\n'));
    for (const char* word : {"ERROR: ", "WATCHDOG: "})
        if (reason.starts_with(word))
            reason.erase(0, std::string(word).size());
    if (reason.empty())
        reason = "the prop's bank list does not show the show";
    return failurePrefix() + reason;
}

} // namespace ks
