// Show upload to an RQ2 device: the bank is erased, the show file announced with a header, sent
// in blocks each confirmed by the device, and the bank list read again. Firmware from 20200520
// takes raw blocks with two check bytes; older firmware, or firmware not read, hexadecimal text.
#include "comm/AbstractSerial.h"
#include "comm/rq2/Rq2Device.h"
#include "comm/rq2/Rq2Replies.h"
#include "core/AppClock.h"
#include "formats/DataCache.h"
#include "fw/Log.h"
#include "utils/SerialUtils.h"
#include "utils/Thread.h"

#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

namespace ks {
namespace {

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// Why an acknowledged command was not acknowledged.
std::string refusal(const std::vector<std::string>& lines, const std::string& what)
{
    // Tested first because back() needs at least one line. A reply whose last line is "E3" gives
    // "the device answered E3 to the show header".
    if (lines.empty())
        return "the device did not answer " + what;
    return "the device answered " + lines.back() + " to " + what;
}

} // namespace

// Ends an upload that is refused before its worker runs. The bank counts from 0 here and from 1 in
// the text, so bank 2 reads "Bank 3". Waiting is cleared because getStatus() puts it before
// everything else.
void Rq2Device::failUpload(int bank, const std::string& reason)
{
    const std::string text = "Upload to Bank " + std::to_string(bank + 1) + " failed: " + reason;
    KS_LOG_I(utils::getThreadPrefix() << text);
    waiting = false;
    outcome.finish(false, text);
}

// Checks the cache and the space on the caller's thread and hands the bytes to uploadSequence().
// Each refusal records the bank and finishes the outcome with a reason, so the caller learns of it
// there and not from a return value.
void Rq2Device::uploadZpoiSequence(int bank, std::string name, const std::shared_ptr<DataCache>& cache)
{
    outcome.clearMessage();
    // Comes before the empty check, so a cache that failed reports its own reason and not the
    // general one.
    if (cache && cache->failed) {
        uploadBank = bank;
        failUpload(bank, cache->getFailure());
        return;
    }
    if (!cache || cache->isEmpty()) {
        uploadBank = bank;
        failUpload(bank, "no show data for this device");
        return;
    }
    // Checked before the data are taken: every take stamps a new sequence id.
    const auto size = static_cast<int>(cache->getBinarySize());
    if (!mainVariables->isSpaceAvailable(size, bank)) {
        uploadBank = bank;
        waiting = false;
        outcome.finish(false, DeviceMessage::sequenceTooLargeText(bank));
        return;
    }
    // These cases go on with empty data so that uploadSequence() words the refusal while no bytes
    // are taken from the cache. The empty data can never be sent, since fewer than four bytes are
    // refused there.
    if (bank < 0 || bank > 3 || (serial && serial->busy)) {
        uploadSequence(bank, std::move(name), {});
        return;
    }
    uploadSequence(bank, std::move(name), cache->getRqvData());
}

// Validates the request, then leaves the transfer to a worker and returns; the result arrives
// through the outcome. The space check is repeated on the real byte count, where
// uploadZpoiSequence() went by the size the cache stated.
void Rq2Device::uploadSequence(int bank, std::string name, std::string data)
{
    outcome.clearMessage();
    if (!mainVariables->isSpaceAvailable(static_cast<int>(data.size()), bank)) {
        uploadBank = bank;
        waiting = false;
        outcome.finish(false, DeviceMessage::sequenceTooLargeText(bank));
        return;
    }
    uploadSize = static_cast<int>(data.size());
    uploadBank = bank;
    if (!serial || serial->busy) {
        failUpload(bank, "the device is busy");
        return;
    }
    waiting = false;
    if (bank < 0 || bank > 3) {
        failUpload(bank, "there is no such bank");
        return;
    }
    // Without its four id bytes a show cannot be named on the device.
    if (data.size() < 4) {
        failUpload(bank, "no show data for this device");
        return;
    }
    uploadStartTime = appElapsedSeconds();
    if (name.empty())
        name = "no_name";
    const bool binary = mainVariables->firmwareVersion >= rq2::binaryTransferFirmware;
    // From here getStatus() shows a percentage, even before the worker has begun.
    progress = 0;
    // The worker owns its name and data and keeps the transfer form chosen now, even if the
    // firmware version is read again meanwhile. It gets the bank number counted from 1.
    auto body = [this, bank, name = utils::lineSafe(name), data = std::move(data), binary](const std::stop_token& stop) {
        tUpload(stop, bank + 1, name, data, binary);
    };
    if (!startWorker("Upload to Bank " + std::to_string(bank + 1), true, std::move(body)))
        failUpload(bank, "the device is busy");
}

// Worker body: erase, transfer, read the banks again, report. The bank number counts from 1, as
// the device commands want it, so the erase call subtracts one.
void Rq2Device::tUpload(const std::stop_token& stop, int bankNumber, std::string name, std::string data, bool binary)
{
    if (binary)
        KS_LOG_I("TRUE BIN UPLOAD");
    eraseBankNow(bankNumber - 1);
    utils::sleepUnlessStopped(stop, std::chrono::milliseconds(100));
    KS_LOG_I("Data.rqv size: " << data.size());
    // Both transfers return an empty string for success and the reason otherwise.
    std::string failure = binary ? transferBinary(bankNumber, name, data) : transferHex(bankNumber, name, data);
    // The link can end after the transfer's last look at it, so an empty reason alone does not
    // prove success.
    if (failure.empty() && port->link.ended())
        failure = "the upload was stopped";
    // Whatever step it broke, an upload whose device went says so: unplugged is the news.
    if (!failure.empty() && (port->link.lost || disconnected))
        failure = disconnectedReason;
    if (!failure.empty()) {
        // What the device kept is shown as it is.
        loadBanks();
        // The outcome comes after the bank list has been asked for again, so a reader who reacts
        // to it does not run ahead of that step.
        outcome.finish(false, "Upload to Bank " + std::to_string(bankNumber) + " failed: " + failure);
        return;
    }
    // Rounded to hundredths: 12.3456 becomes 1234.56, then 1235, then 12.35. The time includes the
    // erase, but not the pause and the bank reading below.
    const double elapsed = std::round((appElapsedSeconds() - uploadStartTime) * 100.0) / 100.0;
    std::ostringstream text;
    text << "Upload finished " << elapsed << " sec";
    utils::sleepUnlessStopped(stop, std::chrono::milliseconds(550));
    loadBanks();
    outcome.finish(true, text.str());
}

// The header already carries the bank number, so unlike transferHex() no assignment follows the
// blocks. No block is sent unless the header was answered with OK.
std::string Rq2Device::transferBinary(int bankNumber, const std::string& name, const std::string& data)
{
    const std::string header = rq2::binaryHeader(rq2::showId(data), bankNumber, data.size(), name);
    KS_LOG_I("Cmd: " << header);
    const auto lines = exchange(header);
    KS_LOG_I("Upload bin show:\n" << joined(lines));
    if (!rq2::endsWithOk(lines))
        return refusal(lines, "the show header");
    const auto blocks = rq2::binaryBlocks(data);
    KS_LOG_I("No.of blocks: " << blocks.size());
    return writeBlocksOfData(blocks);
}

// The header gives the length of the hexadecimal text, twice the byte count: 3000 bytes are
// announced as 6000 and go out in six blocks, the last holding 900 characters.
std::string Rq2Device::transferHex(int bankNumber, const std::string& name, const std::string& data)
{
    const std::string id = rq2::showId(data);
    const std::string hex = rq2::hexText(data);
    KS_LOG_I("Data.rqvHex size: " << hex.size());
    const std::string header = rq2::hexHeader(id, hex.size(), name);
    KS_LOG_I("Cmd: " << header);
    const auto lines = exchange(header);
    KS_LOG_I("Upload hexbin show:\n" << joined(lines));
    if (!rq2::endsWithOk(lines))
        return refusal(lines, "the show header");
    const auto blocks = rq2::hexBlocks(hex);
    KS_LOG_I("No.of blocks: " << blocks.size());
    std::string failure = writeBlocksOfData(blocks);
    if (!failure.empty())
        return failure;
    // The hexadecimal header names no bank; this command ties the show id to one. It is sent only
    // after all blocks were confirmed, so a broken transfer assigns nothing.
    const auto assigned = exchange("sm " + std::to_string(bankNumber) + " " + id);
    return rq2::endsWithOk(assigned) ? std::string() : refusal(assigned, "the bank assignment");
}

std::string Rq2Device::writeBlocksOfData(const std::vector<std::string>& blocks)
{
    progress = 0;
    const float step = 100.0f / static_cast<float>(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (port->link.ended())
            return "the upload was stopped";
        // A short write is taken as a lost device. Marking the link makes tUpload() report the
        // disconnection in place of the text returned here.
        if (serial->macWrite(blocks[i], 100) != blocks[i].size()) {
            port->link.lost = true;
            return "the device took no more data at block " + std::to_string(i + 1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        // Counts the blocks confirmed so far, not the one just written: with 8 blocks the step is
        // 12.5, and the fourth block shows 37. 100 is set only after the last confirmation.
        progress = static_cast<int>(static_cast<float>(i) * step);
        std::string failure = waitForBlockOk(i);
        if (!failure.empty())
            return failure;
    }
    progress = 100;
    return {};
}

// Returns empty once OK was read and no more input is waiting. Reading on after the OK keeps
// leftover lines from being taken as the answer to the next block, and an error line that follows
// the OK still fails this one.
std::string Rq2Device::waitForBlockOk(size_t block)
{
    bool ok = false;
    int pauses = 0;
    int lines = 0;
    for (;;) {
        if (port->link.ended())
            return "the upload was stopped";
        if (serial->available() > 0) {
            // A device that keeps talking must not hold the upload.
            if (++lines > maxLinesPerBlock)
                return "the device kept talking after block " + std::to_string(block + 1);
            const std::string line = serial->readLine();
            if (line == "OK\r\n") {
                ok = true;
            } else {
                const auto pieces = rq2::replyLines(line);
                // Only a line that is nothing but an error code ends the wait; other text is
                // skipped and counts towards the line limit.
                if (pieces.size() == 1 && rq2::isErrorLine(pieces[0]))
                    return "the device answered " + pieces[0] + " to block " + std::to_string(block + 1);
            }
            continue;
        }
        if (ok)
            return {};
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        // Counts quiet pauses over the whole block; lines that arrive in between do not reset it,
        // so chatter cannot extend the limit.
        if (++pauses >= blockWaitPauses) {
            KS_LOG_I("End of limit for read OK, micross: " << 1000000 << " block: " << block + 1);
            return "the device did not confirm block " + std::to_string(block + 1);
        }
    }
}

} // namespace ks
