/*
 * Loads and writes a prop's configuration through the remote's command queue, where each reply
 * decides the next command. A load goes through trt, trp, fc0 and clf (cld when clf fails), then
 * reads the parameter list with cp until two consecutive reads agree. An apply sends one cw per
 * changed parameter, then csf and cu, and ends in a new load that is compared with
 * `expectedParams`; a difference repeats the apply a limited number of times. Both share
 * `retries`, `writeIndex`, `paramReads` and `callbackDone`, so a second load or apply started
 * midway takes these over from the first.
 */
#include "comm/remote/RemoteFactorySettings.h"

#include "comm/remote/RemoteCmdQueue.h"
#include "fw/Log.h"
#include "utils/SerialUtils.h"

namespace ks {

RemoteFactorySettings::RemoteFactorySettings(std::shared_ptr<RemoteCmdQueue> queue,
                                             std::shared_ptr<RqMainVariables> mainVariables,
                                             AddressProvider addressProvider)
    : RqFactorySettings(std::move(mainVariables)), queue(std::move(queue)), addressProvider(std::move(addressProvider))
{
    callbackCommandControl = [this](RemoteCmdList reply) { commandControl(reply); };
    messages = std::make_shared<ConfigMessageQueue>();
}

// Wraps a handler so that a queued record does not keep this object alive: a reply that comes
// after its end is dropped.
std::function<void(RemoteCmdList)> RemoteFactorySettings::weakly(
    void (RemoteFactorySettings::*handler)(const RemoteCmdList&))
{
    std::weak_ptr<RemoteFactorySettings> weak = weak_from_this();
    // An object not held by a shared_ptr has nothing to lock, so the handler gets a bare `this`;
    // such an object must outlive its queued records.
    if (weak.expired())
        return [this, handler](RemoteCmdList reply) { (this->*handler)(reply); };
    return [weak, handler](RemoteCmdList reply) {
        if (auto self = weak.lock())
            ((*self).*handler)(reply);
    };
}

// The address is asked for at each call. Replies are recognised by building the same text again,
// so the provider must give the same address until the reply has been handled.
std::string RemoteFactorySettings::deviceCommand(const std::string& cmd) const
{
    return "dcmd " + (addressProvider ? addressProvider() : std::string()) + "," + cmd;
}

// Until a reply has told the line count (-1), only lists of 55 or 161 lines pass; after that, only
// the exact count told.
bool RemoteFactorySettings::isParamCountValid(size_t count) const
{
    if (expectedLineCount == -1)
        return count == 55 || count == 161;
    return count == static_cast<size_t>(expectedLineCount);
}

void RemoteFactorySettings::queueCommand(const std::string& cmd, int readAttempts)
{
    // The member may be replaced; the queued record reaches whichever is set when the reply comes.
    std::weak_ptr<RemoteFactorySettings> weak = weak_from_this();
    RemoteCmd::ReplyCallback callback;
    if (weak.expired())
        callback = [this](RemoteCmdList reply) { callbackCommandControl(reply); };
    else
        callback = [weak](RemoteCmdList reply) {
            if (auto self = weak.lock())
                self->callbackCommandControl(reply);
        };
    // Zero does not mean that no reply is read: it selects the unique record with a single
    // attempt.
    if (readAttempts > 0)
        queue->addAlwaysWithAttempts(deviceCommand(cmd), callback, readAttempts);
    else
        queue->addAlwaysUnique(deviceCommand(cmd), callback, 1);
}

// Clearing the flag first makes loadParam refuse single reads until clf or cld has been answered
// OK.
void RemoteFactorySettings::loadConfigInDevice()
{
    configLoadedInDevice = false;
    queue->addUnique(deviceCommand("fc0"), 1);
    queueCommand("clf", 0);
}

void RemoteFactorySettings::loadParam(std::string key)
{
    if (!configLoadedInDevice)
        return;
    queue->addAlwaysUnique(deviceCommand("cr " + key), weakly(&RemoteFactorySettings::onSingleParam), 1);
}

// The key is taken back from the command itself: "dcmd 12,cr ls0-vmn.0" splits into "dcmd 12" and
// "cr ls0-vmn.0", and dropping the first three characters leaves "ls0-vmn.0". A command without a
// key, or with a further comma, stores nothing.
void RemoteFactorySettings::onSingleParam(const RemoteCmdList& reply)
{
    if (!reply.ok)
        return;
    const std::string value = reply.getLine("DCR").rest;
    const auto pieces = utils::split(reply.command, ",\r\n");
    if (pieces.size() == 2 && pieces[1].size() > 3)
        insertParam(pieces[1].substr(3), value);
}

// Queues only the first step; commandControl leads on from there. `expectedParams` is left alone
// on purpose, since the load that ends an apply still has to be checked against it.
void RemoteFactorySettings::loadConfig(std::function<void()> onDone)
{
    messages->push("Loading configuration from device", false, 0);
    callbackDone = std::move(onDone);
    loadInProgress = true;
    paramReads.clear();
    retries = 0;
    queueCommand("trt", 0);
}

// Uses a handler of its own instead of commandControl, whose trt branch would go on to trp and a
// whole configuration load.
void RemoteFactorySettings::loadUptimeCounter()
{
    KS_LOG_I("LoadUptimeCounter NOW");
    uptimeSeconds = 0;
    queue->addAlwaysUnique(deviceCommand("trt"), weakly(&RemoteFactorySettings::onUptime), 1);
}

// -1 marks a counter that could not be read, as opposed to the 0 set when the request was queued.
void RemoteFactorySettings::onUptime(const RemoteCmdList& reply)
{
    const std::string value = reply.getLine("DCR").rest;
    if (reply.isCommand(deviceCommand("trt")) && reply.ok)
        setRunTime(value);
    else
        uptimeSeconds = -1;
    if (uptimeSeconds != -1)
        KS_LOG_I("Uptime counter loaded: " << value);
    else if (reply.noResponse)
        KS_LOG_I("Uptime counter not loaded: no answer");
    else
        KS_LOG_I("Uptime counter not loaded: " << (reply.ok ? "\"" + value + "\"" : reply.error));
}

// A "tsp" reply makes commandControl read trt and trp back. The pending flag then ends the chain
// at trp, where a load would go on to clf.
void RemoteFactorySettings::writeProductDate(int year, int month, int day)
{
    productDatePending = true;
    const std::string text = parseProductDateCommand(year, month, day);
    queue->addUnique(deviceCommand("tst"), 1);
    queueCommand(text, 0);
}

bool RemoteFactorySettings::hasSegmentParams()
{
    return hasParam("ls0-vmn.0") && hasParam("ls0-vmf.0") && hasParam("ls0-vmt.0");
}

bool RemoteFactorySettings::isConfigComplete(bool needBufferSize) const
{
    return !getUserString(false).empty() && getVmin(false) != 0 && getVmax(false) != 0 &&
           (!needBufferSize || getBufferSize(false) != -1);
}

// The trt, trp, csf and cu branches go on without testing `ok`. For an apply, the outcome is
// settled by the load after cu, which compares what the prop reports.
void RemoteFactorySettings::commandControl(const RemoteCmdList& reply)
{
    if (reply.isCommand(deviceCommand("trt"))) {
        setRunTime(reply.getLine("DCR").rest);
        queueCommand("trp", writeAttempts);
    }
    if (reply.isCommand(deviceCommand("trp"))) {
        setProductDate(reply.getLine("DCR").rest);
        if (productDatePending)
            productDatePending = false;
        else
            loadConfigInDevice();
    }
    if (reply.isCommand(deviceCommand("tsp")))
        queueCommand("trt", writeAttempts);
    if (reply.isCommand(deviceCommand("clf"))) {
        if (reply.ok)
            onConfigInDevice(reply);
        else
            queueCommand("cld", 0);
    }
    if (reply.isCommand(deviceCommand("cld"))) {
        if (reply.ok)
            onConfigInDevice(reply);
        else
            loadFailed();
    }
    if (reply.isCommand(deviceCommand("cp")))
        onParamRead(reply);
    if (reply.isCommand(deviceCommand("cw ")))
        onWrite(reply);
    if (reply.isCommand(deviceCommand("csf")))
        queueCommand("cu", writeAttempts);
    if (reply.isCommand(deviceCommand("cu"))) {
        messages->push("Applying 100 %", false, 0);
        loadConfig(callbackDone);
    }
}

void RemoteFactorySettings::onConfigInDevice(const RemoteCmdList& reply)
{
    configLoadedInDevice = true;
    // loadConfigInDevice can also be called on its own; the parameter list is read only as part of
    // a load.
    if (!loadInProgress)
        return;
    // A reply without a positive "*ln" keeps the count already known, so the check in
    // isParamCountValid stays as it was.
    const int lines = reply.getLine("DCR").getValueInt("*ln", 0);
    std::string count = "N/A";
    if (lines > 0) {
        expectedLineCount = lines;
        count = std::to_string(lines);
    }
    messages->push("Config loaded in device, lines: " + count, false, 0);
    queueReadList();
}

void RemoteFactorySettings::queueReadList()
{
    queueCommand("cp", paramReadAttempts);
}

namespace {

std::vector<std::string> dcrTexts(const RemoteCmdList& reply)
{
    std::vector<std::string> texts;
    for (const auto& line : reply.getLines("DCR"))
        texts.push_back(line.rest);
    return texts;
}

} // namespace

// One read is not trusted: the list is accepted when two reads are equal line by line, in the same
// order. A mismatch drops both and counts as one retry, so the next pair starts afresh.
void RemoteFactorySettings::onParamRead(const RemoteCmdList& reply)
{
    // A read that comes after the load ended (failed, or stopped by a new one) belongs to nobody.
    if (!loadInProgress)
        return;
    if (!reply.ok) {
        retryParamRead();
        return;
    }
    auto texts = dcrTexts(reply);
    if (!isParamCountValid(texts.size())) {
        messages->push("Bad number of params  #" + std::to_string(retries + 1), false, 0);
        retryParamRead();
        return;
    }
    paramReads.push_back(std::move(texts));
    if (paramReads.size() == 1) {
        messages->push("Loading parameters ", false, 0);
        queueReadList();
        return;
    }
    if (paramReads[0] == paramReads[1]) {
        messages->push("Configuration loaded", false, 0);
        // Ended before the parameters are stored, because storing may run the done callback or
        // repeat the apply; clearing the flag afterwards would cut off a load started from there.
        loadInProgress = false;
        paramReads.clear();
        storeLoadedParams(reply);
    } else {
        messages->push("Parameters do not match", false, 0);
        paramReads.clear();
        retryParamRead();
    }
}

// `retries` is not reset by a good read, so failed reads, bad counts and mismatches of one load
// add up to the same limit.
void RemoteFactorySettings::retryParamRead()
{
    ++retries;
    if (retries >= maxRetries)
        loadFailed();
    else
        queueReadList();
}

// Runs after success and failure alike, and the callback is not told which. It stays set until
// loadConfig or applyChanges replaces it.
void RemoteFactorySettings::finish()
{
    if (callbackDone)
        callbackDone();
}

void RemoteFactorySettings::loadFailed()
{
    messages->push("Loading configuration failed", false, 2);
    // What an earlier read gave is no longer known to be the device's.
    paramsConfirmed = false;
    configLoadedInDevice = false;
    loadInProgress = false;
    retries = 0;
    // What an earlier read gave stays: the prop's model and pixel count come from it.
    paramReads.clear();
    expectedParams.clear();
    applyRetries = 0;
    // Comes last: the callback may start a new load, whose state the resets above would wipe out.
    finish();
}

void RemoteFactorySettings::storeLoadedParams(const RemoteCmdList& reply)
{
    clear();
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& text : dcrTexts(reply)) {
        const auto pieces = utils::split(text, ":");
        // A line without a value counts as "0"; one that splits into more than two pieces is
        // skipped.
        if (pieces.size() == 1)
            pairs.emplace_back(pieces[0], "0");
        else if (pieces.size() == 2)
            pairs.emplace_back(pieces[0], pieces[1]);
    }
    if (pairs.empty()) {
        finish();
        return;
    }
    loadFromLines(pairs);
    // Nothing expected means a plain load, with no apply to verify.
    if (expectedParams.empty()) {
        finish();
        return;
    }
    // Only the keys written count, in the form a read gives them: a prop may report more keys
    // than it was sent.
    ParamMap expected = expectedParams;
    normalizeParams(expected);
    const ParamMap edited = getEditedParams();
    bool matches = true;
    for (const auto& [key, value] : expected) {
        auto found = edited.find(key);
        if (found == edited.end() || found->second != value) {
            matches = false;
            break;
        }
    }
    if (matches) {
        applyRetries = 0;
        expectedParams.clear();
        messages->push("Config is correctly uploaded", false, 1);
        finish();
        return;
    }
    // Puts the expected values back over those just read, so that getChangedParams gives what
    // still has to be written. The raised `applyRetries` makes applyChanges keep the first apply's
    // expectations.
    if (applyRetries < maxApplyRetries) {
        ++applyRetries;
        setParamTexts(expected);
        // Checked here because applyChanges returns without running the done callback when there
        // is nothing to write.
        if (!getChangedParams().empty()) {
            messages->push("Parameters do not match, applying again", false, 0);
            // The done callback waits for the end of the repeated apply.
            applyChanges(callbackDone);
            return;
        }
    }
    // Nothing left that a write could mend, or no repetitions left.
    if (const auto differing = differingKeys(expected, getEditedParams()); !differing.empty())
        messages->push("Reads back otherwise: " + keyListText(differing), false, 2);
    applyRetries = 0;
    expectedParams.clear();
    messages->push("Error, upload failed", false, 2);
    finish();
}

// Only queues the first write; the result comes with the load that follows the last one. A refused
// apply, or one without changes, does not call `onDone`.
void RemoteFactorySettings::applyChanges(std::function<void()> onDone)
{
    if (!paramsConfirmed) {
        messages->push(unconfirmedApplyText, false, 2);
        return;
    }
    callbackDone = std::move(onDone);
    paramsToWrite.clear();
    for (const auto& entry : getChangedParams())
        paramsToWrite.push_back(entry);
    retries = 0;
    writeIndex = 0;
    if (paramsToWrite.empty()) {
        messages->push("No changes to apply", false, 0);
        return;
    }
    // A repeat keeps what the first apply expected.
    if (expectedParams.empty() || applyRetries == 0)
        expectedParams = getEditedParams();
    messages->push("Applying 0 %", false, 0);
    writeNextParam();
}

// Needs `writeIndex` to be below the size of a non-empty `paramsToWrite`; applyChanges and onWrite
// see to that.
void RemoteFactorySettings::writeNextParam()
{
    const auto n = paramsToWrite.size();
    // With four parameters and index 1 this gives 1 * 25 = 25. The index stays below the count, so
    // 100 % is reported only at the cu reply.
    const int percent = static_cast<int>(static_cast<float>(writeIndex) * (100.0f / static_cast<float>(n)));
    messages->push("Applying " + std::to_string(percent) + " %", true, 0);
    const auto& [key, value] = paramsToWrite[static_cast<size_t>(writeIndex)];
    queueCommand("cw " + key + "=" + value, writeAttempts);
}

// An empty list means that no write is under way, so a late cw reply is ignored instead of
// indexing into nothing.
void RemoteFactorySettings::onWrite(const RemoteCmdList& reply)
{
    if (paramsToWrite.empty())
        return;
    if (reply.ok) {
        // The limit holds for each parameter, not for the whole apply.
        retries = 0;
        ++writeIndex;
        if (static_cast<size_t>(writeIndex) >= paramsToWrite.size()) {
            paramsToWrite.clear();
            queueCommand("csf", writeAttempts);
        } else {
            writeNextParam();
        }
        return;
    }
    ++retries;
    if (retries >= maxRetries) {
        messages->push("Not written: " + paramsToWrite[static_cast<size_t>(writeIndex)].first, false, 2);
        paramsToWrite.clear();
        // Reads back what the prop now holds. `expectedParams` is still set, so storeLoadedParams
        // finds the missing value and may repeat the apply.
        loadConfig(callbackDone);
    } else {
        writeNextParam();
    }
}

} // namespace ks

namespace ks {

// The command goes out as given, without the "dcmd" prefix and address that deviceCommand adds.
void RemoteFactorySettings::legacyLoadParam(const std::string& command)
{
    queue->addUniqueWithCallback(command, weakly(&RemoteFactorySettings::onLegacyRecords), 1);
}

// Inserts the converted records one by one without clear(), unlike a full load, which replaces the
// whole set.
void RemoteFactorySettings::onLegacyRecords(const RemoteCmdList& reply)
{
    for (const auto& [key, value] : legacyParams(parseLegacyRecords(reply.getLine("CFG").cfg)))
        insertParam(key, value);
}

} // namespace ks
