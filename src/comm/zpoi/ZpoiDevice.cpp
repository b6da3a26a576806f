/*
 * Drives a pixel prop over its serial port: identity, name, playing, renaming and erasing, with
 * the outcome kept for display. Port work runs under a PortSession: claimPort makes it on the
 * calling thread and startWorker moves it into a worker, while initialize enters one on its own
 * thread. The send and read helpers take no session themselves, so their caller must already hold
 * it. A short write marks the shared portLink as lost. Names are guarded by textMutex and bank
 * usage by bankMutex, since workers and readers run on different threads.
 */
#include "comm/zpoi/ZpoiDevice.h"

#include "core/AppClock.h"
#include "core/Developer.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "fw/Log.h"
#include "fw/SafeFile.h"
#include "props/DeviceConfig.h"
#include "utils/SafeGet.h"
#include "utils/SerialUtils.h"
#include "utils/Thread.h"
#include "utils/Time.h"
#include "utils/WorkerSet.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <typeinfo>

namespace ks {
// Clears text and path before looking at the debug switch, so with debugging off no path is left
// and save writes nothing.
void DebugLogger::reset(const std::string& name)
{
    text.str("");
    text.clear();
    file.clear();
    enabled = false;
    if (!Developer::debugZpoiOutput)
        return;
    enabled = true;
    std::filesystem::path folder = appDataDir / "debugZpoi";
    // A folder that cannot be made is only logged; collecting goes on, and save reports the failed
    // write.
    try {
        std::filesystem::create_directories(folder);
    } catch (const std::exception& e) {
        KS_LOG_E("Create debug dir failed" << ", exception type: " << utils::demangle(typeid(e).name())
                                           << ", what: " << e.what());
    }
    file = folder / (utils::getFileTimestamp() + " " + name);
}

void DebugLogger::save()
{
    // Text and path stay after saving, so another save before the next reset writes to the same
    // file again.
    enabled = false;
    if (!Developer::debugZpoiOutput || file.empty())
        return;
    if (!fw::writeFileSafely(file, text.str()))
        KS_LOG_E("Writing the debug log failed: " << file.string());
}

ZpoiDevice::ZpoiDevice(std::shared_ptr<AbstractSerial> serial, const std::string& hardwareInfo,
                       std::shared_ptr<FirmwareConfig> firmwareConfig)
    : SerialDevice(std::move(serial), SerialDeviceKind::Zpoi, std::move(firmwareConfig)), hardwareInfo(hardwareInfo)
{
    // The parameter was moved from in the initializer list and hides the member, hence
    // this->serial. No lock is needed, as no other thread knows the object yet.
    portName = this->serial ? this->serial->getPortName() : std::string();
    parseHardwareInfo(hardwareInfo);
    changedFlag = true;
}

// The worker lambdas hold a bare this, so the workers have to be closed before any member goes.
ZpoiDevice::~ZpoiDevice()
{
    stop();
}

void ZpoiDevice::stop()
{
    workers.close();
}

size_t ZpoiDevice::workerCount()
{
    return workers.count();
}

size_t ZpoiDevice::runningWorkerCount()
{
    return workers.runningCount();
}

// The session may come back unclaimed when the port is taken; claimed() has to be asked before
// using it.
PortSession ZpoiDevice::claimPort()
{
    return PortSession(serial, portMutex, portLink);
}

// Returns false when the session is unclaimed or the worker set takes no more work. Because the
// claim is made before the thread starts, a second operation is refused at once instead of queuing
// behind the first. A true result says only that the work was started.
bool ZpoiDevice::startWorker(const std::string& operation, Reports reports, PortSession session,
                             std::function<void(PortSession&)> body)
{
    if (!session.claimed())
        return false;
    // Refused once the device stops: the session goes with the lambda and frees the port.
    return workers.start([this, operation, reports, session = std::move(session),
                          body = std::move(body)](std::stop_token stop) mutable {
        session.enter(std::move(stop));
        // With Reports::Nothing the outcome is left alone, so playing or asking the model does not
        // replace the message of the last upload.
        if (reports != Reports::Nothing)
            outcome.begin(reports == Reports::Upload);
        // Whatever a step throws ends this operation, never the application.
        try {
            body(session);
        } catch (const std::exception& e) {
            endFailedOperation(operation, e.what());
        } catch (...) {
            endFailedOperation(operation, "unknown error");
        }
    });
}

// Called from the catch handlers of a worker thread, where an escaping exception would end the
// application. Building the text or logging can throw too, so the whole body sits in a try block.
void ZpoiDevice::endFailedOperation(const std::string& operation, const std::string& what) noexcept
{
    try {
        const std::string text = operation + " failed: " + what;
        KS_LOG_E(utils::getThreadPrefix() << text);
        debugLogger << "### " << utils::getTimeText() << " " << text << "\n";
        debugLogger.save();
        isWaiting = false;
        // A play or identify that throws is told like any failed operation.
        outcome.begin(isUploading);
        outcome.finish(false, text);
    } catch (...) {
        // Nothing more to tell; the session frees the port all the same.
    }
}

// For the longer pauses: a stop request cuts this wait short, unlike the plain sleeps of a few
// milliseconds.
void ZpoiDevice::pauseMs(int ms)
{
    utils::sleepUnlessStopped(portLink.stop, std::chrono::milliseconds(ms));
}

std::string ZpoiDevice::getName()
{
    return getPortName();
}

std::string ZpoiDevice::getPortName() const
{
    std::lock_guard lock(textMutex);
    return portName;
}

bool ZpoiDevice::isInitialized()
{
    return initialized;
}

bool ZpoiDevice::needsBankReading()
{
    // One without an identity is asked nothing about its banks.
    return initialized && getLedCount() >= 1 && !areBanksKnown();
}

void ZpoiDevice::initialize()
{
    // A boot loader takes firmware lines only.
    if (!serial || !serial->isOpen() || inBootLoader)
        return;
    // A worker that owns the port finishes first; the next pass tries again.
    PortSession session = PortSession::enterNow(serial, portMutex, portLink);
    if (!session.claimed())
        return;
    utils::sleepMs(10);
    // Leftover input would otherwise be read as the start of the first answer.
    serial->clearInput();
    if (zpoi2)
        loadBanksZpoi2();
    else
        loadBanksLegacy();
    loadDeviceName();
    // Set whatever the loads brought back; banks still missing are told by needsBankReading. The
    // early returns above leave it unset.
    initialized = true;
    changedFlag = true;
}

void ZpoiDevice::parseHardwareInfo(const std::string& text)
{
    const ZpoiIdentity id = parseZpoiIdentity(text);
    // Set before the format check, so it takes effect even if the text is then turned away. It is
    // never cleared here.
    if (id.fileSystem)
        zpoi2 = true;
    if (text.size() < 5 || text.compare(0, 4, "ZPOI") != 0)
        return;
    model = Model{id.generation, id.ledCount};
    firmwareVersion = id.firmwareVersion;
    changedFlag = true;
    KS_LOG_I("zpoi generation : " << id.generation << " leds : " << id.ledCount << " firmware " << firmwareVersion);
}

// Generation 5 has type numbers of its own, so 160 leds give 502, while generations 3 and 4 use
// the led count itself. The count alone is not enough: 80 leds mean 80 in generation 3 and 501 in
// generation 5. Other pairs give -1, which askIdentity treats as an unknown model.
int ZpoiDevice::modelTypeOf(int generation, int ledCount)
{
    switch (generation) {
    case 5:
        if (ledCount == 80)
            return 501;
        if (ledCount == 160)
            return 502;
        if (ledCount == 240)
            return 503;
        return -1;
    case 4:
        return (ledCount == 72 || ledCount == 136 || ledCount == 200) ? ledCount : -1;
    case 3:
        return (ledCount == 48 || ledCount == 80) ? ledCount : -1;
    default:
        return -1;
    }
}

DeviceSegment ZpoiDevice::getSegment() const
{
    return DeviceConfig::getMergedSegment(getModelType());
}

std::string ZpoiDevice::getModelTypeName() const
{
    int type = getModelType();
    return type == -1 ? std::string("not init") : DeviceConfig::getFullName(type);
}

// Prefers the prop's own name, then the model's, then a general word. A nameless, unidentified
// prop in its boot loader on /dev/ttyUSB0 reads "Pixel prop in boot mode (ttyUSB0)"; the unknown
// model is not mentioned in that state.
std::string ZpoiDevice::getModelName() const
{
    std::string name = getDeviceName();
    const bool known = isIdentified();
    if (name.empty())
        name = known ? getModelTypeName() : "Pixel prop";
    if (!known && !inBootLoader)
        name += " (model unknown)";
    // Its port tells which of several props it is.
    if (inBootLoader)
        name += " in boot mode (" + std::filesystem::path(getPortName()).filename().string() + ")";
    return name;
}

std::string ZpoiDevice::getDeviceName() const
{
    std::lock_guard lock(textMutex);
    return deviceName;
}

// One lock covers the whole copy, so the port name and device name belong to the same moment.
PropTrace ZpoiDevice::trace() const
{
    std::lock_guard lock(textMutex);
    return {usbSerial, portName, deviceName, inBootLoader.load()};
}

std::pair<float, float> ZpoiDevice::getLatestFirmware() const
{
    if (!firmwareConfig)
        return {0.0f, 0.0f};
    const int generation = getGeneration();
    if (generation == 4)
        return {firmwareConfig->zpoiFirmware.stable, firmwareConfig->zpoiFirmware.latest};
    if (generation == 5)
        return {firmwareConfig->zpoi5Firmware.stable, firmwareConfig->zpoi5Firmware.latest};
    return {0.0f, 0.0f};
}

// The boot mode hint gives way to the percentage once an upload runs. A negative progress means
// there is nothing to show.
std::string ZpoiDevice::getFirmwareProgressText() const
{
    int progress = fwProgress;
    if (inBootLoader && !fwRunning)
        return "Boot mode: update its firmware";
    return progress >= 0 ? "Uploading FW " + std::to_string(progress) + "%" : std::string();
}

bool ZpoiDevice::canRunShow() const
{
    if (inBootLoader)
        return false;
    // Single precision on both sides: a prop reporting 0.44 qualifies.
    const int generation = getGeneration();
    // As a float 0.44 is about 0.4399999976, which is below the double 0.44; without the f suffix
    // such a prop would be refused.
    return generation == 5 || (generation == 4 && firmwareVersion >= 0.44f);
}

// Compares with the stable version, not the latest. Without a firmware configuration stable is 0,
// so no prop counts as out of date.
bool ZpoiDevice::isFirmwareOutOfDate()
{
    const int generation = getGeneration();
    if (firmwareVersion <= 0.0f || (generation != 4 && generation != 5))
        return false;
    return firmwareVersion < getLatestFirmware().first;
}

std::string ZpoiDevice::getStatusText()
{
    std::ostringstream out;
    out << " zpoi device: " << getLedCount() << " status: " << (serial && serial->busy ? "busy" : "ready") << "\n";
    out << " firmware: " << firmwareVersion << "\n";
    out << " progress: " << uploadProgress << "%\n";
    out << " total memory: " << totalMemory << " kB\n";
    for (int i = 0; i < 4; ++i) {
        std::string name = getBankName(i);
        // Stays -1 for a bank without a usage entry.
        int used = -1;
        {
            std::lock_guard lock(bankMutex);
            if (static_cast<size_t>(i) < bankUsage.size())
                used = bankUsage[i];
        }
        out << name << " - used memory: " << used << " kB\n";
    }
    return out.str();
}

// The flag is cleared even when the progress alone would report a change, so both arriving
// together are told once.
bool ZpoiDevice::takeChangedFlag()
{
    bool changed = changedFlag.exchange(false);
    int progress = uploadProgress;
    if (progress != lastReportedProgress) {
        lastReportedProgress = progress;
        return true;
    }
    return changed;
}

void ZpoiDevice::playShow()
{
    if (!canRunShow() || !serial || serial->busy)
        return;
    // currentBank counts from 0 and the command from 1. A currentBank of -1 gives 0, which
    // startPlayThread takes as a stop.
    int bank = currentBank + 1;
    if (bank > 4 || bank < 0)
        return;
    startPlayThread(bank);
}

void ZpoiDevice::stopShow()
{
    if (!canRunShow() || !serial || serial->busy)
        return;
    startPlayThread(0);
}

void ZpoiDevice::startPlayThread(int bank)
{
    // The play values are the main thread's; the worker gets them as one finished command.
    std::string command = "s0";
    if (bank != 0) {
        int level = std::clamp(brightnessLevel, 0, 5);
        // Each level doubles the range: level 0 gives 7, level 3 gives 63 and level 5 gives 255.
        // The clamp keeps the shift within these bounds.
        int brightness = (1 << level) * 8 - 1;
        command = "t" + std::to_string(bank) + "," + std::to_string(currentTime - showStartTime) + "," +
                  std::to_string(brightness);
    }
    // The result is ignored: if another operation holds the port, the command is dropped and not
    // sent later.
    startWorker(bank != 0 ? "Playing" : "Stopping", Reports::Nothing, claimPort(),
                [this, command](PortSession&) { tPlayShow(command); });
}

void ZpoiDevice::tPlayShow(std::string command)
{
    send(command + "\n");
    utils::sleepMs(10);
    // Drops whatever the prop answered, so that the next command does not read it as its own
    // reply.
    serial->clearInput();
}

// The reply is read before the lock is taken, so readers of the name do not wait for the port. A
// reply that does not parse leaves the old name in place.
void ZpoiDevice::loadDeviceName()
{
    send("i\n");
    if (auto name = parseDeviceName(readReplyText(10))) {
        std::lock_guard lock(textMutex);
        deviceName = std::move(*name);
    }
}

void ZpoiDevice::rename(std::string name)
{
    if (getDeviceName().empty() || !serial)
        return;
    // The name is sent as one line, so a line break inside it would end the command early and pass
    // the rest off as another one.
    std::erase_if(name, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    // The limit counts bytes, not characters.
    if (name.size() > 32)
        name.resize(32);
    workers.start([this, name = std::move(name)](std::stop_token stop) { tRename(name, stop); });
}

// Started directly on the worker set, since startWorker would refuse a busy port at once. It
// claims anew every 20 ms until renameWait has passed, and tries at least once.
void ZpoiDevice::tRename(const std::string& name, const std::stop_token& stop)
{
    // A name written into a running transfer would end up in its data: it waits for the port.
    const auto until = std::chrono::steady_clock::now() + renameWait;
    for (;;) {
        PortSession session = claimPort();
        if (session.claimed()) {
            session.enter(stop);
            send("j" + name + "\n");
            utils::sleepMs(10);
            // Reads the name back, so the one shown is what the prop stored and not what was asked
            // for.
            loadDeviceName();
            changedFlag = true;
            return;
        }
        if (std::chrono::steady_clock::now() >= until || !utils::sleepUnlessStopped(stop, std::chrono::milliseconds(20)))
            break;
    }
    // A stopping device leaves without a message; only a port that stayed busy is reported.
    if (stop.stop_requested())
        return;
    KS_LOG_I("Rename refused, the prop is busy: " << getPortName());
    pushStatusMessage(getModelName() + " is busy: it keeps its name", false);
}

// Polls about every 10 ms, so 100 polls allow roughly one second. There is no result: after a
// timeout the lines received so far stay in the list, and the caller has to look at the last one
// to see whether the reply was closed.
void ZpoiDevice::readLines(std::vector<std::string>& lines, int polls)
{
    for (int poll = 0; poll < polls && !portLost(); ++poll) {
        while (serial->available() > 0) {
            std::string line = serial->readLine();
            // Ends the inner loop although bytes are waiting, so that the sleep gives an
            // unfinished line time to arrive.
            if (line.empty())
                break;
            if (addReplyLine(lines, std::move(line)))
                return;
        }
        utils::sleepMs(10);
    }
    debugLogger << "Closing line is missing" << "\n";
    KS_LOG_I("Closing line is missing");
}

// Ten attempts mean up to 2.5 seconds of pauses plus the reading time. A refusal, a timeout and a
// lost port all give false.
bool ZpoiDevice::readConfirmOk(int attempts)
{
    for (int i = 0; i < attempts && !portLost(); ++i) {
        switch (readConfirmLine(serial->readLine())) {
        case ZpoiConfirm::Ok: return true;
        case ZpoiConfirm::Refused: return false;
        case ZpoiConfirm::NotYet: break;
        }
        KS_LOG_I("Waiting for OK");
        pauseMs(250);
    }
    return false;
}

// Returns the first file whose erase was not confirmed and leaves those after it untouched; null
// means all were confirmed. A list from planZpoi2Erase has the show file first, so breaking off
// leaves unused pictures rather than a show that lacks some.
Zpoi2FileRef ZpoiDevice::eraseFiles(const std::vector<Zpoi2FileRef>& files)
{
    eraseProgress = 0;
    const int n = static_cast<int>(files.size());
    for (int i = 1; i <= n; ++i) {
        const auto& file = files[i - 1];
        // Counts the file being started: with four files it goes 25, 50, 75, 100, and 100 is
        // reached while the last erase is still running.
        eraseProgress = static_cast<int>(static_cast<float>(i) * (100.0f / static_cast<float>(n)));
        setOperationStep("Erasing file", i, n);
        std::string command = "e" + file->keyText() + "\n";
        send(command);
        debugLogger << command;
        if (!readConfirmOk(10))
            return file;
        debugLogger << "returned OK\n";
    }
    return nullptr;
}

bool ZpoiDevice::send(const std::string& text)
{
    if (text.empty())
        return true;
    if (portLost() || !serial)
        return false;
    // A partly taken command counts as a lost link, because the prop may be left in the middle of
    // a line.
    if (serial->write(text) == text.size())
        return true;
    KS_LOG_E(utils::getThreadPrefix() << "The prop did not take a command, the link is lost: " << getPortName());
    portLink.lost = true;
    return false;
}

// Waits up to 200 ms for the first byte, then reads until 20 ms pass without a new one. The clock
// starts after waitMs, so with 10 a silent prop costs about 210 ms and gives an empty text.
// Nothing marks the end of a reply, so callers that need a whole one must check it themselves.
std::string ZpoiDevice::readReplyText(int waitMs)
{
    using Clock = std::chrono::steady_clock;
    utils::sleepMs(waitMs);
    std::string text;
    const auto start = Clock::now();
    auto lastData = start;
    while (!portLost()) {
        std::string chunk;
        while (serial->available() > 0) {
            std::string byte = serial->read();
            if (byte.empty())
                break;
            chunk += byte;
        }
        const auto now = Clock::now();
        if (!chunk.empty()) {
            text += chunk;
            lastData = now;
        } else if (text.empty() ? now - start >= std::chrono::milliseconds(200)
                                : now - lastData >= std::chrono::milliseconds(20)) {
            break;
        }
        utils::sleepMs(2);
    }
    return text;
}

// True means only that the question was started; the answer arrives later on the worker.
bool ZpoiDevice::askIdentity()
{
    return startWorker("Asking its model", Reports::Nothing, claimPort(), [this](PortSession&) {
        serial->clearInput();
        if (!send("v\n"))
            return;
        const std::string reply = readReplyText(50);
        // Only a whole answer counts: cut short it reads as another model.
        if (reply.rfind("ZPOI", 0) != 0 || reply.find('\n') == std::string::npos)
            return;
        const ZpoiIdentity id = parseZpoiIdentity(reply);
        const Model known = getModel();
        // A known model is never replaced: an answer naming another one is dropped whole, its
        // firmware version included. An unknown model takes any answer that modelTypeOf
        // recognises.
        if (modelTypeOf(known.generation, known.ledCount) != -1) {
            if (id.generation != known.generation || id.ledCount != known.ledCount)
                return;
        } else if (modelTypeOf(id.generation, id.ledCount) != -1) {
            model = Model{id.generation, id.ledCount};
        } else {
            return;
        }
        firmwareVersion = id.firmwareVersion;
        changedFlag = true;
        // Raised after the version is stored, so whoever sees the count move finds the new values.
        ++identityAnswers;
        KS_LOG_I(utils::getThreadPrefix() << "Zpoi device " << getPortName() << " reports firmware " << id.firmwareVersion);
    });
}

void ZpoiDevice::flushPort()
{
    if (!portLost())
        serial->flush();
}

double ZpoiDevice::now() const
{
    return appElapsedSeconds();
}

void ZpoiDevice::setOperationStep(const std::string& text, int i, int n)
{
    setOperationStatus(true, text + " " + std::to_string(i) + " of " + std::to_string(n));
}

void ZpoiDevice::setErasingDone()
{
    setOperationStatus(false, "Erasing done");
}

void ZpoiDevice::setUploadingDone()
{
    setOperationStatus(false, "Uploading done");
}

void ZpoiDevice::setOperationStatus(bool active, const std::string& text)
{
    outcome.setStatus(active, text);
}

std::pair<bool, std::string> ZpoiDevice::getOperationStatus()
{
    return outcome.getStatus();
}

std::string ZpoiDevice::getActivityText()
{
    auto [active, text] = outcome.getStatus();
    if (active) {
        // Adds a dot every half second, from none to three: at 1.5 seconds there are three, at 2.0
        // none again.
        const auto halfSeconds = static_cast<long long>(appElapsedSeconds() * 2.0);
        text.append(static_cast<size_t>(halfSeconds % 4), '.');
    }
    return text;
}

std::string ZpoiDevice::getLastMessage()
{
    return outcome.getMessage();
}

std::string ZpoiDevice::takeLastMessage()
{
    return outcome.takeMessage();
}

void ZpoiDevice::clearLastMessage()
{
    outcome.clearMessage();
}

void ZpoiDevice::clearReadMessage()
{
    outcome.clearReadMessage();
}

} // namespace ks
