// Show upload to a prop with the file system of shows and pictures: reuse the pictures already
// stored, erase what no bank needs any more, send the new pictures and the show description, and
// check that the new show file is really there.
#include "comm/AbstractSerial.h"
#include "comm/remote/RqMainVariables.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "fw/Log.h"
#include "utils/SerialUtils.h"
#include "utils/Thread.h"
#include "utils/Time.h"

#include <cmath>
#include <cstdio>
#include <iomanip>

namespace ks {
namespace {

// Sends a show to one bank and reports a single outcome. The calling side checks the request,
// claims the port and copies the show, and a worker then plans, erases, sends the pictures and
// last the show description. The plan ties the steps together: it fixes the number of each
// picture, which the description text refers to, and the space the show needs. Once the worker
// runs, success and failure alike end in the same closing step, which reloads the banks, saves the
// log and finishes the outcome. Banks count from 0 on the calling side and from 1 in the worker.
std::string hex8(uint32_t value)
{
    // Eight digits and the closing zero fill this exactly.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

std::string fraction(float value)
{
    // Default stream formatting keeps the text short: 0.25 gives "0.25" and 0 gives "0".
    std::ostringstream out;
    out << value;
    return out.str();
}

// The picture name of an open command: commas left out, at most 32 characters.
std::string pictureFileName(const std::string& name)
{
    std::string out;
    for (char c : utils::lineSafe(name)) {
        // The limit counts the characters kept, so commas left out do not use it up.
        if (out.size() >= 32)
            break;
        // Commas separate the fields of the open command, so one inside the name would shift the
        // fields after it.
        if (c != ',')
            out += c;
    }
    return out;
}

} // namespace

void ZpoiDevice::uploadZpoiSequence(int bank, std::string name, const ZpoiShowData& show)
{
    if (zpoi2)
        startZpoi2Upload(bank, std::move(name), show);
    else
        startLegacyUpload(bank, std::move(name), show);
}

// Takes the bank counted from 0 and names it counted from 1. It finishes the outcome itself, so a
// caller only has to return afterwards.
void ZpoiDevice::failUpload(int bank, const std::string& reason)
{
    std::string text = "Upload to Bank " + std::to_string(bank + 1) + " failed: " + reason;
    KS_LOG_I(utils::getThreadPrefix() << text);
    uploadBank = bank;
    isWaiting = false;
    outcome.finish(false, text);
}

// Checks shared by both kinds of upload. On false the failure is already reported, and the caller
// must not report it again.
bool ZpoiDevice::beginUpload(int bank)
{
    uploadBank = bank;
    // Tested before the progress is reset, so a refused request leaves the progress of the
    // operation under way alone.
    if (!serial || serial->busy) {
        failUpload(bank, "the prop is busy");
        return false;
    }
    if (inBootLoader) {
        failUpload(bank, "the prop is in boot mode, update its firmware");
        return false;
    }
    isWaiting = false;
    uploadProgress = 0;
    if (bank < 0 || bank > 3) {
        failUpload(bank, "there is no such bank");
        return false;
    }
    return true;
}

void ZpoiDevice::startZpoi2Upload(int bank, std::string name, const ZpoiShowData& show)
{
    clearLastMessage();
    // The worker calls this function to build the show text, so an empty one is refused before the
    // port is claimed.
    if (!show.describe) {
        failUpload(bank, "no show data for this prop");
        return;
    }
    if (!beginUpload(bank))
        return;
    if (name.empty())
        name = "no_name";
    PortSession session = claimPort();
    if (!session.claimed()) {
        failUpload(bank, "the prop is busy");
        return;
    }
    // Only once the port is claimed: until then another operation may be writing the log.
    debugLogger.reset("Upload.log");
    debugLogger << "### " << utils::getTimeText() << " Upload show started\n";
    // Start of the duration given in the closing message.
    lastActionTime = now();
    // The worker runs on after this call returns, so it gets its own copy and not the caller's
    // reference.
    ZpoiShowData copy = show.deepCopy();
    auto body = [this, bank, name, copy = std::move(copy)](PortSession&) mutable {
        tUploadZpoi2Sequence(static_cast<unsigned>(bank + 1), std::move(name), std::move(copy));
    };
    if (!startWorker("Upload to Bank " + std::to_string(bank + 1), Reports::Upload, std::move(session),
                     std::move(body)))
        failUpload(bank, disconnectedReason);
}

// Worker body, with the bank counted from 1. A key of {0, 0} given to the closing step means that
// no new show file is to be looked for.
void ZpoiDevice::tUploadZpoi2Sequence(unsigned bank, std::string name, ZpoiShowData show)
{
    // Which pictures the other banks use must be known before anything is erased.
    if (!confirmFileUsage()) {
        endOfUploadZpoi2Sequence({0, 0}, fileSystem.problem);
        return;
    }
    const UploadPlan plan = planZpoi2Upload(bank, name, show);

    // Nothing is erased for a show that cannot fit: the old one stays.
    const uint64_t room = static_cast<uint64_t>(freeMemory) * 1024 + plan.erase.freedBytes;
    if (totalMemory >= 0 && freeMemory >= 0 && plan.needed > room) {
        KS_LOG_I(utils::getThreadPrefix() << "Show needs " << plan.needed << " bytes, the prop has " << room);
        endOfUploadZpoi2Sequence({0, 0}, DeviceMessage::sequenceTooLargeText(static_cast<int>(bank) - 1));
        return;
    }

    // The file list and bank usage drop the files before the prop has confirmed erasing them. If
    // it refuses one, the reload in the closing step follows.
    applyErasePlan(plan.erase);
    debugLogger << "\n### " << utils::getTimeText() << " Erasing unused files: \n";
    if (const Zpoi2FileRef refused = eraseFiles(plan.erase.files)) {
        debugLogger << "Erasing is not confirmed OK, abort\n";
        setOperationStatus(false, "Uploading aborted");
        endOfUploadZpoi2Sequence({0, 0}, "the prop did not confirm erasing " + refused->name);
        return;
    }
    eraseProgress = -1;
    setErasingDone();

    // The show description is never written when a picture it names is missing.
    float lastEnd = 0.0f;
    std::string failure = sendPictures(bank, plan, lastEnd);
    // Bank 2 gives 0x01000002 as the first half. The second half is the current minute, and the
    // closing step looks for this very pair in the file list.
    const Zpoi2FileKey showKey{0x01000000u + bank, utils::getMinutesSince2025()};
    if (failure.empty())
        failure = sendShowFile(bank, name, plan, plan.uploads.empty() ? 0.0f : lastEnd, showKey);
    // A lost port is the cause behind whatever step failed, so it replaces that step's message.
    if (portLost())
        failure = disconnectedReason;

    pauseMs(200);
    endOfUploadZpoi2Sequence(failure.empty() ? showKey : Zpoi2FileKey{0, 0}, failure);
}

// Only plans: nothing is sent or erased here. The erase plan comes first, because its kept
// pictures decide which ones need no upload.
ZpoiDevice::UploadPlan ZpoiDevice::planZpoi2Upload(unsigned bank, const std::string& name, const ZpoiShowData& show)
{
    UploadPlan plan;
    std::set<ImageKey> reused;
    for (const auto& picture : show.pictures)
        reused.insert(picture->key);
    plan.erase = planZpoi2Erase(fileSystem, static_cast<int>(bank), reused, debugLogger.out());
    debugLogger << "Space that will be freed after deletion: " << plan.erase.freedBytes << " bytes\n\n### "
                << utils::getTimeText() << " New images to upload: \n";

    uint64_t pictureSpace = 0;
    for (const auto& picture : show.pictures) {
        // A picture used several times in the show is planned once; later uses share its number.
        if (plan.uids.count(picture->key))
            continue;
        auto found = plan.erase.kept.find(picture->key);
        if (found != plan.erase.kept.end()) {
            plan.uids.emplace(picture->key, found->second);
            debugLogger << picture->name << " Exist in device\n";
            continue;
        }
        // Pictures planned within the same minute get the same number. The picture key sent beside
        // it in the open command keeps them apart.
        const uint32_t uid = utils::getMinutesSince2025();
        plan.uids.emplace(picture->key, uid);
        plan.uploads.emplace_back(picture, uid);
        const uint64_t rounded = zpoi2BlockBytes(picture->key.getValue());
        pictureSpace += rounded;
        // Two sums on purpose: space is counted in rounded blocks, while progress shares use the
        // real bytes that go over the port.
        plan.pictureBytes += picture->key.getValue();
        debugLogger << picture->name << " Selected to upload  size: " << rounded << " bytes(rounded to 128 KiB)\n";
    }

    // Must follow the loop: the description needs the number of each picture, reused or new.
    plan.description = show.describe(plan.uids);
    plan.needed = zpoi2BlockBytes(plan.description.size()) + pictureSpace;
    debugLogger << "\nPreparing json " << name << " Size: " << plan.description.size() << " bytes ~ "
                << zpoi2BlockBytes(plan.description.size()) << " bytes(rounded to 128 KiB)\n"
                << "Total space needed: " << plan.needed << " bytes\n";
    return plan;
}

void ZpoiDevice::applyErasePlan(const Zpoi2ErasePlan& plan)
{
    for (const auto& file : plan.files)
        fileSystem.files.erase({file->uid, file->hash});
    auto usage = fileSystem.getBankUsage();
    std::lock_guard bankLock(bankMutex);
    // Usage is copied only when both lists have the same number of banks; otherwise the old
    // figures stay.
    if (bankUsage.size() == usage.size())
        for (size_t i = 0; i < usage.size(); ++i)
            bankUsage[i] = clampToInt(usage[i]);
}

// Sends the pictures one by one and stops at the first one not confirmed, returning the reason;
// empty means all went through. lastEnd tells the caller where the show file's share of the
// progress begins.
std::string ZpoiDevice::sendPictures(unsigned bank, const UploadPlan& plan, float& lastEnd)
{
    debugLogger << "\n### " << utils::getTimeText() << " Uploading images: \n";
    // The extra step is the show file, announced after the loop.
    const int steps = static_cast<int>(plan.uploads.size()) + 1;
    int step = 1;
    // Shares are parts of all bytes to send. Pictures of 300 and 500 bytes with a 200 byte
    // description give 0 to 0.3, 0.3 to 0.8, and leave 0.8 to 1.0 for the show file.
    const float total = static_cast<float>(plan.pictureBytes + plan.description.size());
    float done = 0.0f;
    for (const auto& [picture, uid] : plan.uploads) {
        setOperationStep("Uploading file", step, steps);
        // Usage before this picture. Each piece computes its figure from this base, so rounding
        // does not add up.
        int base = -1;
        {
            std::lock_guard bankLock(bankMutex);
            if (bankUsage.size() >= bank)
                base = bankUsage[bank - 1];
        }
        const uint64_t size = picture->key.getValue();
        const float share = static_cast<float>(size) / total;
        const float end = done + share;
        std::string command = "O0x" + hex8(uid) + ",0x" + picture->key.toHexString() + "," +
                              pictureFileName(picture->name) + "," + fraction(done) + "," + fraction(end) + "," +
                              std::to_string(bank) + "\n";
        send(command);
        lastEnd = end;
        debugLogger << "### " << utils::getTimeText() << " " << command;
        utils::sleepMs(10);
        if (!readConfirmOk(10)) {
            debugLogger << "Cant create file \n";
            return "the prop did not create the picture " + picture->name;
        }
        auto pieces = utils::splitToChunks(picture->data, 1024);
        const float p = static_cast<float>(pieces.size());
        const float blockKiB = static_cast<float>(zpoi2BlockBytes(size)) / 1024.0f;
        for (size_t k = 0; k < pieces.size(); ++k) {
            send(pieces[k]);
            flushPort();
            const float kf = static_cast<float>(k);
            // With a share of 0.5 starting at 0.25 and four pieces, the piece at index 2 gives (2
            // * 0.5 / 4 + 0.25) * 100 = 50.
            uploadProgress = static_cast<int>((kf * share / p + done) * 100.0f);
            // Taken after the piece is sent, so readers of the bank usage never wait for the port.
            std::lock_guard bankLock(bankMutex);
            if (bankUsage.size() >= bank)
                bankUsage[bank - 1] = base + static_cast<int>(blockKiB / p * kf);
        }
        pauseMs(100);
        if (!readConfirmOk(10)) {
            debugLogger << "File is not confirmed OK\n";
            return "the prop did not confirm the picture " + picture->name;
        }
        debugLogger << "### " << utils::getTimeText() << " " << picture->name << " Uploaded\n";
        ++step;
        done = end;
    }
    setOperationStep("Uploading file", step, steps);
    return {};
}

std::string ZpoiDevice::sendShowFile(unsigned bank, const std::string& name, const UploadPlan& plan, float startShare,
                                     Zpoi2FileKey showKey)
{
    debugLogger << "\n### " << utils::getTimeText() << " Upload show json: " << name << "\n";
    std::string command = "O0x" + hex8(showKey.first) + ",0x" + hex8(showKey.second) + "," + utils::lineSafe(name) +
                          "," + fraction(startShare) + ",1.0," + std::to_string(bank) + "\n";
    send(command);
    debugLogger << "### " << utils::getTimeText() << " " << command;
    utils::sleepMs(10);
    std::string failure;
    if (!readConfirmOk(10)) {
        debugLogger << "Cant create show file \n";
        failure = "the prop did not create the show file";
    } else {
        debugLogger << "Write show json: \n";
        // Each line of the description goes out behind a "W", and "C" ends the file: "a\nb\n" is
        // sent as "Wa", "Wb", "C". A line is sent only at its line end, so the description has to
        // end with one.
        std::string line = "W";
        for (char c : plan.description) {
            line += c;
            if (c == '\n') {
                debugLogger << line;
                send(line);
                flushPort();
                line = "W";
            }
        }
        send("C\n");
        debugLogger << "C\n";
        utils::sleepMs(10);
        if (readConfirmOk(10)) {
            debugLogger << "### " << utils::getTimeText() << " C\n " << name << " Uploaded\n";
            uploadProgress = 100;
        } else {
            debugLogger << "File is not confirmed OK\n";
            failure = "the prop did not confirm the show file";
        }
    }
    setUploadingDone();
    return failure;
}

// Last step of each worker path. Returns whether the new show file was seen on the prop.
bool ZpoiDevice::endOfUploadZpoi2Sequence(Zpoi2FileKey showKey, std::string failure)
{
    loadBanksZpoi2();
    bool found = false;
    const bool expected = showKey != Zpoi2FileKey{0, 0};
    if (expected) {
        found = fileSystem.files.count(showKey) > 0;
        // The file may not be listed at once, so up to five more loads follow, 500 ms apart,
        // ending early when it appears or the port is lost.
        for (int attempt = 1; attempt <= 5 && !found && !portLost(); ++attempt) {
            KS_LOG_I("ERROR load filesystem, try: " << attempt);
            debugLogger << "ERROR load filesystem, try: " << attempt;
            pauseMs(500);
            loadBanksZpoi2();
            found = fileSystem.files.count(showKey) > 0;
        }
    }
    if (failure.empty() && !found)
        failure = "the new show file is not on the prop";
    // Whatever step it broke, an upload whose prop went says so: unplugged is the news.
    if (!found && portLost())
        failure = disconnectedReason;

    std::ostringstream text;
    if (!failure.empty()) {
        // This text is already a whole sentence and goes out without the prefix. The test relies
        // on its opening words, so they must match those of sequenceTooLargeText.
        if (failure.rfind("Sequence is too large", 0) == 0)
            text << failure;
        else
            text << "Upload to Bank " << uploadBank + 1 << " failed: " << failure;
        KS_LOG_I(utils::getThreadPrefix() << text.str());
    } else {
        text << "Upload finished " << std::round((now() - lastActionTime) * 100.0) / 100.0 << " sec";
    }
    debugLogger << "### " << utils::getTimeText() << " " << text.str() << "\n";
    // Saved while the port is still claimed: the next upload starts a new log once it is free.
    debugLogger.save();
    outcome.finish(failure.empty(), text.str());
    return found;
}

// Sizes are in KiB and the bank counts from 0. An unknown total size lets the show through.
bool ZpoiDevice::isSpaceAvailable(int showSizeKiB, int bank)
{
    if (totalMemory < 0) {
        KS_LOG_I("Memory info not found");
        return true;
    }
    if (zpoi2)
        return freeMemory >= showSizeKiB;
    if (freeMemory != -1)
        return true;
    // Without a reported free size, it is worked out from the bank usage. With a total of 1000 and
    // usages of 300, 200, -1 and 100, 400 is left; a show for bank 0 replaces its 300, so 700 is
    // available.
    int available = totalMemory;
    int own = -1;
    {
        std::lock_guard lock(bankMutex);
        for (int value : bankUsage)
            available -= std::max(0, value);
        if (bank >= 0 && static_cast<size_t>(bank) < bankUsage.size())
            own = bankUsage[bank];
    }
    // A negative usage was not subtracted above, so it must not be added back.
    if (own > 0)
        available += own;
    KS_LOG_I("Total: " << totalMemory << " KiB Available: " << available << " KiB Show size: " << showSizeKiB
                       << " KiB");
    return available >= showSizeKiB;
}

} // namespace ks
