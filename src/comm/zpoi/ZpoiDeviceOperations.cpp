// Upload to props without the file system, bank erase, memory format and the identify flash.
#include "comm/AbstractSerial.h"
#include "comm/remote/RqMainVariables.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "fw/Log.h"
#include "utils/SerialUtils.h"
#include "utils/Thread.h"
#include "utils/Time.h"

#include <cmath>

namespace ks {
namespace {

std::string withoutLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

} // namespace

void ZpoiDevice::startLegacyUpload(int bank, std::string name, const ZpoiShowData& show)
{
    clearLastMessage();
    const int pages = isGeneration5() ? show.blockPages : show.pageCount;
    if (!isSpaceAvailable(pages, bank)) {
        uploadBank = bank;
        isWaiting = false;
        outcome.finish(false, DeviceMessage::sequenceTooLargeText(bank));
        return;
    }
    if (!beginUpload(bank))
        return;
    if (show.zpoiText.empty()) {
        failUpload(bank, "no show data for this prop");
        return;
    }
    if (name.empty())
        name = "no_name";
    lastActionTime = now();
    auto body = [this, bank, name, text = show.zpoiText, pages](PortSession&) mutable {
        tUploadLegacySequence(static_cast<unsigned>(bank + 1), std::move(name), std::move(text), pages);
    };
    if (!startWorker("Upload to Bank " + std::to_string(bank + 1), Reports::Upload, claimPort(), std::move(body)))
        failUpload(bank, "the prop is busy");
}

void ZpoiDevice::tUploadLegacySequence(unsigned bank, std::string name, std::string text, int pages)
{
    KS_LOG_I(utils::getThreadPrefix() << "Upload Zpoi sequence: " << name);

    std::string failure;
    if (!serial->isOpen()) {
        failure = disconnectedReason;
    } else {
        flushPort();
        utils::sleepMs(10);
        // A late answer to an earlier command must not pass for the answer to "w".
        serial->clearInput();
        send("w" + std::to_string(bank) + "," + utils::lineSafe(name) + "\n");
        pauseMs(500);
        std::string answer = serial->readLine();
        utils::sleepMs(10);
        if (answer == "OK\r\n") {
            uploadProgress = 0;
            auto pieces = utils::splitToChunks(text, 1024);
            const float step = 100.0f / static_cast<float>(pieces.size());
            const float factor = static_cast<float>(pages) / 100.0f;
            for (size_t e = 1; e <= pieces.size(); ++e) {
                send(pieces[e - 1]);
                const int progress = static_cast<int>(static_cast<float>(e) * step);
                uploadProgress = progress;
                {
                    std::lock_guard bankLock(bankMutex);
                    bankUsage[bank - 1] = static_cast<int>(static_cast<float>(progress) * factor);
                }
                flushPort();
            }
            uploadProgress = 100;
            std::lock_guard bankLock(bankMutex);
            bankUsage[bank - 1] = static_cast<int>(factor * 100.0f);
        } else {
            failure = answer.empty() ? "the prop did not answer" : "the prop refused the show (" + withoutLineEnd(answer) + ")";
        }
        // The prop answers once the show is stored. A prop (or a machine) slower than the first
        // look is looked at again, up to a limit, until its answer line has come.
        std::string reply;
        for (int look = 0; look <= showConfirmLooks && !portLost(); ++look) {
            pauseMs(look == 0 ? 200 : 100);
            while (!portLost() && serial->available() > 0) {
                std::string line = serial->readLine();
                if (line.empty())
                    break;
                reply += line;
            }
            if (!failure.empty() || reply.find('\n') != std::string::npos)
                break;
        }
        if (failure.empty() && reply.find("OK\r\n") == std::string::npos)
            failure = "the prop did not confirm the show";
        if (portLost())
            failure = disconnectedReason;
    }

    std::ostringstream message;
    if (failure.empty())
        message << "Upload finished " << std::round((now() - lastActionTime) * 100.0) / 100.0 << " sec";
    else
        message << "Upload to Bank " << bank << " failed: " << failure;
    if (!failure.empty())
        KS_LOG_I(utils::getThreadPrefix() << message.str());
    if (serial->isOpen())
        loadBanksLegacy();
    outcome.finish(failure.empty(), message.str());
}

void ZpoiDevice::eraseBank(int bank)
{
    clearLastMessage();
    if (bank < 0 || bank > 3)
        return;
    PortSession session = claimPort();
    if (!session.claimed())
        return;
    // The log is reset only once the port is claimed: until then another operation may write it.
    if (zpoi2)
        debugLogger.reset("EraseBank.log");
    startWorker("Erasing Bank " + std::to_string(bank + 1), Reports::Operation, std::move(session),
                [this, bank](PortSession&) {
                    if (zpoi2)
                        tEraseZpoi2Bank(bank + 1);
                    else
                        tEraseLegacyBank(bank + 1);
                });
}

void ZpoiDevice::tEraseZpoi2Bank(int bank)
{
    // Nothing is erased unless every show's pictures are known from a list read soundly twice.
    std::string failure;
    if (confirmFileUsage()) {
        failure = eraseZpoi2BankFiles(bank);
    } else {
        failure = "Erasing Bank " + std::to_string(bank) + " failed: " + fileSystem.problem;
        debugLogger << failure << "\n";
        KS_LOG_I(utils::getThreadPrefix() << failure);
    }

    pauseMs(200);
    loadBanksZpoi2();
    debugLogger.save();
    outcome.finish(failure.empty(), failure);
}

std::string ZpoiDevice::eraseZpoi2BankFiles(int bank)
{
    const Zpoi2ErasePlan plan = planZpoi2Erase(fileSystem, bank, {}, debugLogger.out());
    debugLogger << "\nErasing: \n";
    const Zpoi2FileRef refused = eraseFiles(plan.files);
    eraseProgress = -1;
    if (!refused) {
        setErasingDone();
        return {};
    }
    setOperationStatus(false, "Erasing aborted");
    debugLogger << "Erasing aborted, not confirmed OK\n";
    return "Erasing Bank " + std::to_string(bank) + " aborted: the prop did not confirm erasing " + refused->name;
}

void ZpoiDevice::tEraseLegacyBank(int bank)
{
    utils::sleepMs(10);
    KS_LOG_I(utils::getThreadPrefix() << "Erase bank - " << bank);
    send("e" + std::to_string(bank) + "\n");
    pauseMs(500);
    // Only the prop's word says the bank is gone: a bank list read after a lost reply may look
    // empty all the same.
    const bool confirmed = readConfirmOk(4) && !portLost();
    pauseMs(100);
    loadBanksLegacy();
    std::string failure;
    if (!confirmed) {
        failure = "Erasing Bank " + std::to_string(bank) + " failed: the prop did not confirm it";
        KS_LOG_I(utils::getThreadPrefix() << failure);
    }
    outcome.finish(confirmed, failure);
}

void ZpoiDevice::formatMemory()
{
    clearLastMessage();
    if (isGeneration3() || isGeneration4())
        startWorker("Formatting", Reports::Operation, claimPort(), [this](PortSession& s) { tFormatMemory(s); });
    else
        startWorker("Formatting", Reports::Operation, claimPort(), [this](PortSession& s) { tFormatMemoryZpoi5(s); });
}

void ZpoiDevice::tFormatMemory(PortSession& session)
{
    isFormatting = true;
    // The prop's own restart ends this device object; until then the port stays claimed.
    session.keepBusy();
    utils::sleepMs(10);
    KS_LOG_I(utils::getThreadPrefix() << "Format device memory");
    send("e0\n");
    outcome.finish(true, {});
}

void ZpoiDevice::tFormatMemoryZpoi5(PortSession& session)
{
    utils::sleepMs(10);
    KS_LOG_I(utils::getThreadPrefix() << "Format zpoi5 memory");
    send("e0,0\n");
    setOperationStatus(true, "Formatting");
    pauseMs(250);
    const bool confirmed = readConfirmOk(40);
    if (confirmed) {
        KS_LOG_I(utils::getThreadPrefix() << "Format zpoi5 is confirmed OK");
        if (zpoi2)
            loadBanksZpoi2();
        else
            loadBanksLegacy();
    } else {
        KS_LOG_I(utils::getThreadPrefix() << "Formatting error E8");
    }
    outcome.finish(confirmed, confirmed ? std::string() : "Formatting failed: the prop did not confirm it");
    // The last word stays on screen a second; the port takes new operations meanwhile, and their
    // workers wait for this one's lock.
    setOperationStatus(false, confirmed ? "Formatting done" : "Formatting aborted");
    session.releaseBusy();
    pauseMs(1000);
    setOperationStatus(false, {});
}

void ZpoiDevice::flashIdentify()
{
    // A boot loader would take the command for the start of a firmware line.
    if (inBootLoader)
        return;
    startWorker("Identify", Reports::Nothing, claimPort(), [this](PortSession&) { tFlashIdentify(); });
}

void ZpoiDevice::tFlashIdentify()
{
    send("l0x0f0f0f\n");
    pauseMs(150);
    send("l0x000000\n");
    utils::sleepMs(10);
    serial->clearInput();
}

} // namespace ks
