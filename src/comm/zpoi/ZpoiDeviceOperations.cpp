// Upload to props without the file system, bank erase, memory format and the identify flash.
#include "core/StatusMessages.h"
#include "comm/AbstractSerial.h"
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
    const int pages = generation == 5 ? show.blockPages : show.pageCount;
    if (!isSpaceAvailable(pages, bank)) {
        setLastMessage("Sequence is too large for upload to Bank " + std::to_string(bank + 1));
        isWaiting = false;
        uploadProgress = -1;
        changedFlag = true;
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
    auto body = [this, bank, name, text = show.zpoiText, pages]() mutable {
        tUploadLegacySequence(static_cast<unsigned>(bank + 1), std::move(name), std::move(text), pages);
    };
    bool started = startWorker("Upload to Bank " + std::to_string(bank + 1), std::move(body));
    if (!started)
        failUpload(bank, "the prop is busy");
}

void ZpoiDevice::tUploadLegacySequence(unsigned bank, std::string name, std::string text, int pages)
{
    std::lock_guard lock(portMutex);
    KS_LOG_I(utils::getThreadPrefix() << "Upload Zpoi sequence: " << name);
    isUploading = true;
    serial->busy = true;
    linkLost = false;

    std::string failure;
    if (!serial->isOpen()) {
        failure = "the prop is not connected any more";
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
        pauseMs(200);
        std::string reply;
        while (!portLost() && serial->available() > 0) {
            std::string line = serial->readLine();
            if (line.empty())
                break;
            reply += line;
        }
        if (failure.empty() && reply.find("OK\r\n") == std::string::npos)
            failure = "the prop did not confirm the show";
        if (portLost())
            failure = "the prop is not connected any more";
    }

    if (failure.empty()) {
        double seconds = std::round((now() - lastActionTime) * 100.0) / 100.0;
        std::ostringstream message;
        message << "Upload finished " << seconds << " sec";
        pushStatusMessage(message.str(), false);
        uploadProgress = -1;
    } else {
        failUpload(static_cast<int>(bank) - 1, failure);
        pushStatusMessage(getLastMessage(), false);
    }
    if (serial->isOpen())
        loadBanksLegacy();
    serial->busy = false;
    isUploading = false;
    changedFlag = true;
}

void ZpoiDevice::eraseBank(int bank)
{
    clearLastMessage();
    if (!serial || serial->busy || bank < 0 || bank > 3)
        return;
    if (serial->busy.exchange(true))
        return;
    // The log is reset only once the port is claimed: until then another operation may write it.
    if (zpoi2)
        debugLogger.reset("EraseBank.log");
    bool started = runWorker("Erasing Bank " + std::to_string(bank + 1), [this, bank] {
        if (zpoi2)
            tEraseZpoi2Bank(bank + 1);
        else
            tEraseLegacyBank(bank + 1);
    });
    if (!started)
        serial->busy = false;
}

void ZpoiDevice::tEraseZpoi2Bank(int bank)
{
    std::lock_guard lock(portMutex);
    serial->busy = true;
    linkLost = false;
    serial->clearInput();
    // Nothing is erased unless every show's pictures are known from a list read soundly twice.
    if (confirmFileUsage()) {
        eraseZpoi2BankFiles(bank);
    } else {
        const std::string text = "Erasing Bank " + std::to_string(bank) + " failed: " + fileSystem.problem;
        debugLogger << text << "\n";
        KS_LOG_I(utils::getThreadPrefix() << text);
        setLastMessage(text);
    }

    pauseMs(200);
    loadBanksZpoi2();
    debugLogger.save();
    setOperationStatus(false, {});
    changedFlag = true;
    serial->busy = false;
}

void ZpoiDevice::eraseZpoi2BankFiles(int bank)
{
    const auto keep = fileSystem.checkFileUsage(bank, debugLogger.out());
    std::vector<Zpoi2FileRef> eraseList;
    for (const auto& [key, file] : fileSystem.files)
        if (file->isShow() && file->uid == 0x01000000u + static_cast<uint32_t>(bank)) {
            debugLogger << "SET SHOW TO ERASE  - " << file->toText() << "\n";
            eraseList.push_back(file);
            break;
        }
    debugLogger << "\nCheck files usage: \n";
    for (const auto& [key, file] : fileSystem.files) {
        if (file->isShow())
            continue;
        ImageKey imageKey;
        imageKey.set(file->hash, file->size);
        if (!keep.count(imageKey)) {
            debugLogger << "TO ERASE  - " << file->toText() << "\n";
            eraseList.push_back(file);
        } else {
            debugLogger << "KEEP FILE - " << file->toText() << "\n";
        }
    }

    debugLogger << "\nErasing: \n";
    const Zpoi2FileRef refused = eraseFiles(eraseList);
    eraseProgress = -1;
    if (!refused) {
        setErasingDone();
        return;
    }
    setOperationStatus(false, "Erasing aborted");
    debugLogger << "Erasing aborted, not confirmed OK\n";
    setLastMessage("Erasing Bank " + std::to_string(bank) + " aborted: the prop did not confirm erasing " +
                   refused->name);
}

void ZpoiDevice::tEraseLegacyBank(int bank)
{
    std::lock_guard lock(portMutex);
    serial->busy = true;
    linkLost = false;
    serial->clearInput();
    utils::sleepMs(10);
    KS_LOG_I(utils::getThreadPrefix() << "Erase bank - " << bank);
    send("e" + std::to_string(bank) + "\n");
    pauseMs(500);
    serial->readLine();
    pauseMs(100);
    loadBanksLegacy();
    serial->busy = false;
    changedFlag = true;
}

void ZpoiDevice::formatMemory()
{
    clearLastMessage();
    if (!serial || serial->busy)
        return;
    if (generation == 3 || generation == 4)
        startWorker("Formatting", [this] { tFormatMemory(); });
    else
        startWorker("Formatting", [this] { tFormatMemoryZpoi5(); });
}

void ZpoiDevice::tFormatMemory()
{
    std::lock_guard lock(portMutex);
    isFormatting = true;
    serial->busy = true;
    linkLost = false;
    utils::sleepMs(10);
    KS_LOG_I(utils::getThreadPrefix() << "Format device memory");
    send("e0\n");
    // The prop's own restart ends this device object; until then the port stays claimed.
    changedFlag = true;
}

void ZpoiDevice::tFormatMemoryZpoi5()
{
    std::lock_guard lock(portMutex);
    serial->busy = true;
    linkLost = false;
    serial->clearInput();
    utils::sleepMs(10);
    KS_LOG_I(utils::getThreadPrefix() << "Format zpoi5 memory");
    send("e0,0\n");
    setOperationStatus(true, "Formatting");
    pauseMs(250);
    if (readConfirmOk(40)) {
        KS_LOG_I(utils::getThreadPrefix() << "Format zpoi5 is confirmed OK");
        setOperationStatus(false, "Formatting done");
        if (zpoi2)
            loadBanksZpoi2();
        else
            loadBanksLegacy();
    } else {
        KS_LOG_I(utils::getThreadPrefix() << "Formatting error E8");
        setOperationStatus(false, "Formatting aborted");
    }
    serial->busy = false;
    changedFlag = true;
    pauseMs(1000);
    setOperationStatus(false, {});
}

void ZpoiDevice::flashIdentify()
{
    startWorker("Identify", [this] { tFlashIdentify(); });
}

void ZpoiDevice::tFlashIdentify()
{
    std::lock_guard lock(portMutex);
    serial->busy = true;
    linkLost = false;
    send("l0x0f0f0f\n");
    pauseMs(150);
    send("l0x000000\n");
    utils::sleepMs(10);
    serial->clearInput();
    serial->busy = false;
}

} // namespace ks
