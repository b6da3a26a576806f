/*
 * Holds an editable copy of a device's parameters. loadFromSettings() fills the copy, and
 * syncToSettings() writes back what differs from the settings. Adding and removing outputs or
 * segments goes the other way: it changes the settings and sets changed and recountPending, so
 * loadFromSettings() has to rebuild the copy before the next syncToSettings(), which after a
 * removal would otherwise write the old values back. Requests finish through callbacks that merely
 * set flags; takeChanged() picks these up, does the pending imports and tells its caller whether
 * something changed.
 */
#include "gui/ConfigParamControl.h"

#include "comm/ConfigMessageQueue.h"
#include "comm/remote/RqFactorySettings.h"
#include "core/Developer.h"
#include "gui/ConfigFile.h"

#include "fw/Log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace ks {

namespace {

// What a device name may hold: a control character or a line break would cut the device's
// command line or a configuration file line.
std::string withoutControlCharacters(std::string text)
{
    std::erase_if(text, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    return text;
}

} // namespace

// Static, so the path outlasts one control and is shared by all of them; loadFromDevice() clears
// it.
std::filesystem::path ConfigParamControl::lastConfigFilePath;

ConfigParamControl::Segment::Segment(int index_, int count_, int from_, int to_)
    : count(count_), from(from_), to(to_), index(index_), countText(std::to_string(count_))
{
    // Both callbacks capture this, so a segment must stay at its address; loadFromSettings() makes
    // each one with make_shared. Swapping the ends leaves the count right, and syncToSettings()
    // writes the ends as differences.
    swapCallback = [this] {
        std::swap(from, to);
        changed = true;
    };
    setResetCommponentsCallback = [this] { changed = true; };
}

ConfigParamControl::Output::Output(int index_, int total_, int brightnessByte_)
    : name("Digital output " + std::to_string(index_ + 1)),
      totalText(std::to_string(total_)),
      total(total_),
      index(index_),
      brightnessByte(brightnessByte_)
{
}

ConfigParamControl::ConfigParamControl(std::shared_ptr<RqFactorySettings> factorySettings_)
    : factorySettings(std::move(factorySettings_))
{
    if (factorySettings)
        messages = factorySettings->messages;
}

bool ConfigParamControl::isLoaded() const
{
    return factorySettings && factorySettings->paramsLoaded;
}

bool ConfigParamControl::hasOutputMap() const
{
    return factorySettings && factorySettings->hasSegmentParams();
}

// Captures a weak pointer, so a request under way neither keeps the control alive nor touches it
// once it is gone. The control must be owned by a shared_ptr; otherwise lock() yields null and the
// callback does nothing. A null flag means there is no work to hand over beyond setting changed.
std::function<void()> ConfigParamControl::completion(std::atomic<bool> ConfigParamControl::*flag)
{
    return [weak = weak_from_this(), flag] {
        if (auto self = weak.lock()) {
            if (flag)
                ((*self).*flag) = true;
            self->changed = true;
        }
    };
}

// ---- loading and applying ----

void ConfigParamControl::loadListOfParams()
{
    KS_LOG_I("Load list of params");
    if (factorySettings)
        factorySettings->loadConfig(completion(nullptr));
}

void ConfigParamControl::loadListOfParamsAndLastConfig()
{
    KS_LOG_I("Load list of params");
    if (factorySettings)
        factorySettings->loadConfig(completion(&ConfigParamControl::reimportPending));
}

void ConfigParamControl::loadFromDevice()
{
    lastConfigFilePath.clear();
    loadListOfParams();
}

void ConfigParamControl::applyChanges()
{
    if (factorySettings)
        factorySettings->applyChanges(completion(nullptr));
}

bool ConfigParamControl::isConfirmed() const
{
    return factorySettings && factorySettings->paramsConfirmed;
}

bool ConfigParamControl::isUnconfirmed() const
{
    // Before loading this is false as well, so it is not the plain opposite of isConfirmed().
    return isLoaded() && !isConfirmed();
}

// exchange() reads and clears a flag in one step, so a callback that sets it meanwhile is not lost
// but seen at the next call. A pending flag is cleared even when nothing is loaded. changed comes
// last, so what the file import sets is reported by this same call.
bool ConfigParamControl::takeChanged()
{
    // Work a completion handed over: only over parameters that did load.
    if (reimportPending.exchange(false) && isLoaded())
        reloadConfigFile();
    if (fileImportPending.exchange(false) && isLoaded()) {
        messages->push("fcfg file loaded", false, 0);
        importFileText("fcfg file");
        changed = true;
    }
    return changed.exchange(false);
}

// ---- the two directions ----

void ConfigParamControl::loadFromSettings()
{
    // Cleared before the test, so without loaded parameters no outputs of an earlier load remain.
    outputs.clear();
    if (!isLoaded())
        return;
    auto& settings = *factorySettings;
    deviceName = withoutControlCharacters(settings.getUserString(true));
    bufferSize = settings.getBufferSize(true);
    updateBufferSizeText();
    // One parameter holds both: 0x00010032 is position 50 with type 1.
    abPosition = settings.getParamLow16("ab-pos");
    abType = settings.getParamHigh16("ab-pos");
    ledType = settings.getParamLow16(RqFactorySettings::lsParamName(0, "tp"));
    ledConfigText = settings.getParamText(RqFactorySettings::lsParamName(0, "cfg"), false);
    brightness = brightnessToPercent(settings.getParamByte("brcfg", 0));
    autoOff = settings.getParamInt("w2sleep") != 0;
    // Strip 0 holds what every output shares: the LED type and the brightness byte.
    const int sharedByte = settings.getLsCfgByte(0);
    const int outputCount = settings.getLsCount();
    for (int n = 0; n < outputCount; ++n) {
        auto output = std::make_shared<Output>(n, settings.getLsSize(n), sharedByte);
        const int segmentCount = settings.getLsSubCount(n);
        for (int s = 0; s < segmentCount; ++s)
            output->segments.push_back(std::make_shared<Segment>(s, settings.getLsVmn(n, s), settings.getLsVmf(n, s),
                                                                 settings.getLsVmt(n, s)));
        outputs.push_back(std::move(output));
    }
}

// The order matters, as later steps use what earlier ones set: segment ends change counts and the
// buffer size, counts change the output's total, the total may lower the brightness, and the
// buffer size moves the split. Each of these is compared with the settings only after that.
void ConfigParamControl::syncToSettings()
{
    summaryText.clear();
    if (!isLoaded())
        return;
    auto& settings = *factorySettings;
    const bool outputMap = hasOutputMap();
    if (outputMap) {
        if (showAdvanced != lastShowAdvanced) {
            changed = true;
            lastShowAdvanced = showAdvanced;
        }
        if (recountPending) {
            recount();
            recountPending = false;
        }
        const std::string name = withoutControlCharacters(deviceName);
        if (name != deviceName)
            deviceName = name;
        if (deviceName != settings.getUserString(true))
            settings.setParamText("ustr", deviceName);
        if (abType != settings.getParamHigh16("ab-pos"))
            settings.setParamHigh16("ab-pos", abType);
        // ledType was read from output 0, which stands for all of them here: a change goes to
        // every output.
        if (ledType != settings.getParamLow16(RqFactorySettings::lsParamName(0, "tp")))
            for (const auto& output : outputs)
                settings.setLsType(output->index, ledType);
        for (const auto& output : outputs) {
            const int n = output->index;
            for (const auto& segment : output->segments) {
                const int s = segment->index;
                // Runs for a moved end, before the count is compared, so the new count is written
                // in the same pass. Ends are inclusive: 10 to 19 is 10 LEDs.
                const auto recountSegment = [&] {
                    recomputeBufferSize();
                    segment->count = std::abs(segment->to - segment->from) + 1;
                    segment->countText = std::to_string(segment->count);
                };
                if (segment->from != settings.getLsVmf(n, s)) {
                    settings.setLsVmf(n, s, segment->from);
                    recountSegment();
                }
                if (segment->to != settings.getLsVmt(n, s)) {
                    settings.setLsVmt(n, s, segment->to);
                    recountSegment();
                }
                if (segment->count != settings.getLsVmn(n, s)) {
                    settings.setLsVmn(n, s, segment->count);
                    int total = 0;
                    for (const auto& each : output->segments)
                        total += each->count;
                    output->total = total;
                    output->totalText = std::to_string(total);
                }
                if (segment->changed) {
                    segment->changed = false;
                    changed = true;
                }
            }
            if (output->total != settings.getLsSize(n)) {
                settings.setLsSize(n, output->total);
                // Lowers only the brightness field, which is compared with the stored byte further
                // down.
                applyBrightnessCap();
            }
            if (output->brightnessByte != settings.getLsCfgByte(n))
                settings.setLsCfgByte(n, output->brightnessByte);
        }
        if (bufferSize != settings.getBufferSize(true)) {
            settings.setParam("buf-sz", bufferSize);
            // Only a size the device took moves the split; a device without the key keeps it.
            if (settings.getBufferSize(true) == bufferSize)
                abPosition = bufferSize / 2;
            updateBufferSizeText();
        }
        // The byte decides: a percentage that reads back as another (10 % is 11 %) is written
        // once, and a loaded byte that no whole percentage gives is left as it is.
        const int byte = settings.getParamByte("brcfg", 0);
        if (brightness != brightnessToPercent(byte)) {
            const int wanted = percentToBrightness(brightness);
            if (wanted != byte) {
                settings.setBrcfg(wanted);
                // The loop over the outputs is already past, so a byte that still differs from the
                // settings is written by the next call.
                for (const auto& output : outputs)
                    output->brightnessByte = wanted;
            }
        }
        if (abPosition != settings.getParamLow16("ab-pos"))
            settings.setParamLow16("ab-pos", abPosition);
    }
    // Outside the block above, so it also works for a device without segment parameters.
    if (autoOff != (settings.getParamInt("w2sleep") != 0))
        settings.setW2Sleep(autoOff);
    // Without an output map the summary is built every time; otherwise summaryText stays empty
    // unless both switches are on.
    if (!outputMap || (Developer::configShowParams && showAdvanced))
        buildSummary();
}

void ConfigParamControl::buildSummary()
{
    const auto edited = factorySettings->getEditedParams();
    summaryText = "Stored params: " + std::to_string(edited.size()) + "\n" +
                  "Changed params: " + std::to_string(factorySettings->getChangedParams().size()) + "\n\n" +
                  configfile::format(edited);
}

void ConfigParamControl::recount()
{
    for (const auto& output : outputs) {
        int total = 0;
        for (const auto& segment : output->segments) {
            segment->count = std::abs(segment->to - segment->from) + 1;
            segment->countText = std::to_string(segment->count);
            total += segment->count;
        }
        output->total = total;
        output->totalText = std::to_string(total);
    }
    recomputeBufferSize();
}

void ConfigParamControl::recomputeBufferSize()
{
    // Starts at -1 so that no segments give a size of 0. Both ends are looked at since a segment
    // may run backwards: 0 to 99 and 150 to 120 give 151.
    int largest = -1;
    for (const auto& output : outputs)
        for (const auto& segment : output->segments)
            largest = std::max({largest, segment->from, segment->to});
    bufferSize = largest + 1;
}

void ConfigParamControl::updateBufferSizeText()
{
    bufferSizeText = "Buffer size:   " + std::to_string(bufferSize);
}

// ---- brightness ----

double ConfigParamControl::brightnessToPercent(int byte)
{
    // Undoes the 2.2 power curve of percentToBrightness(), rounding down where that one rounds up:
    // 50 % becomes about 55.5, stored as 56, and 56 reads back as 50.
    return std::floor(std::pow(static_cast<double>(byte) / 255.0, 1.0 / 2.2) * 100.0);
}

int ConfigParamControl::percentToBrightness(double percent)
{
    return static_cast<int>(std::ceil(std::pow(percent / 100.0, 2.2) * 255.0));
}

bool ConfigParamControl::isOverLedLimit() const
{
    int total = 0;
    for (const auto& output : outputs)
        total += output->total;
    return total > ledLimit;
}

void ConfigParamControl::applyBrightnessCap()
{
    int total = 0;
    for (const auto& output : outputs)
        total += output->total;
    if (ledLimit >= total)
        return;
    // The highest byte allowed shrinks in the ratio of limit to total: a total of twice the limit
    // gives 127 of 255, which is 72 %. A brightness already below the cap stays as it is.
    const int q = static_cast<int>(static_cast<float>(ledLimit) / static_cast<float>(total) * 255.0f);
    const double cap = brightnessToPercent(q);
    if (brightness > cap)
        brightness = cap;
}

void ConfigParamControl::limitBrightness()
{
    applyBrightnessCap();
}

// ---- outputs and segments ----

void ConfigParamControl::clampSegment(const SegmentRef& segment, const OutputRef& output, int& value)
{
    if (!segment || !output)
        return;
    int sum = 0;
    for (const auto& each : output->segments)
        sum += each->count;
    const int others = sum - segment->count;
    const int span = std::abs(segment->to - segment->from) + 1;
    if (others + span > maxOutputLeds) {
        const int allowed = maxOutputLeds - others;
        const bool toIsHigh = segment->to >= segment->from;
        int& high = toIsHigh ? segment->to : segment->from;
        int& low = toIsHigh ? segment->from : segment->to;
        if (value == high) {
            if (value >= maxOutputLeds)
                high = value = maxOutputLeds - 1;
            low = value - allowed + 1;
        } else if (value == low) {
            high = value + allowed - 1;
        }
        segment->count = allowed;
    }
    // Called even when nothing was cut, as the edited end itself is a change.
    if (segment->setResetCommponentsCallback)
        segment->setResetCommponentsCallback();
}

void ConfigParamControl::addOutput()
{
    if (!factorySettings || outputs.size() > 1)
        return;
    auto& settings = *factorySettings;
    const int n = outputs.empty() ? 0 : outputs.back()->index + 1;
    // The new output shows the buffer from its first LED: a size of 300 gives ends 0 and 299 and a
    // count of 300.
    const int leds = std::min(bufferSize, maxOutputLeds);
    settings.setLsType(n, ledType);
    if (!ledConfigText.empty())
        settings.setParamText(RqFactorySettings::lsParamName(n, "cfg"), ledConfigText);
    settings.setLsSize(n, leds);
    settings.setLsVmf(n, 0, 0);
    settings.setLsVmt(n, 0, leds - 1);
    settings.setLsVmn(n, 0, leds);
    changed = true;
    recountPending = true;
}

void ConfigParamControl::removeLastOutput()
{
    if (!factorySettings || outputs.empty())
        return;
    auto& settings = *factorySettings;
    const auto& output = outputs.back();
    const int n = output->index;
    for (const auto& segment : output->segments) {
        settings.setLsVmf(n, segment->index, 0);
        settings.setLsVmt(n, segment->index, 0);
        settings.setLsVmn(n, segment->index, 0);
    }
    settings.setParamText(RqFactorySettings::lsParamName(n, "tp"), "0x00000000");
    settings.setParamText(RqFactorySettings::lsParamName(n, "cfg"), "0x00000000");
    settings.setLsSize(n, 0);
    changed = true;
    recountPending = true;
}

void ConfigParamControl::addSegment(int outputIndex)
{
    if (!factorySettings || outputIndex < 0 || static_cast<size_t>(outputIndex) >= outputs.size())
        return;
    const auto& output = outputs[static_cast<size_t>(outputIndex)];
    // The new segment is sized after the last one, so there must be one.
    if (output->segments.empty())
        return;
    int sum = 0;
    for (const auto& segment : output->segments)
        sum += segment->count;
    if (sum >= maxOutputLeds)
        return;
    const auto& last = output->segments.back();
    const int k = last->index + 1;
    int n = last->count;
    // Cuts the copied length to the room left: after two segments of 250 with a maximum of 600,
    // 500 + 250 is 150 too many, so 100 remain.
    if (sum + last->count - maxOutputLeds > 0)
        n -= sum + last->count - maxOutputLeds;
    auto& settings = *factorySettings;
    settings.setLsVmf(output->index, k, 0);
    settings.setLsVmt(output->index, k, n - 1);
    settings.setLsVmn(output->index, k, n);
    changed = true;
    recountPending = true;
}

void ConfigParamControl::removeLastSegment(int outputIndex)
{
    if (outputIndex < 0 || static_cast<size_t>(outputIndex) >= outputs.size())
        return;
    const auto& output = outputs[static_cast<size_t>(outputIndex)];
    if (output->segments.empty())
        return;
    if (factorySettings) {
        const int s = output->segments.back()->index;
        factorySettings->setLsVmf(outputIndex, s, 0);
        factorySettings->setLsVmt(outputIndex, s, 0);
        factorySettings->setLsVmn(outputIndex, s, 0);
    }
    changed = true;
    recountPending = true;
}

void ConfigParamControl::setProductDate(int year, int month, int day)
{
    if (!factorySettings)
        return;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    // ok() rejects days that the month lacks: 29.2.2023 is refused, 29.2.2024 passes.
    if (!date.ok() || year < 2000 || year > 2099) {
        messages->push("Not a date: " + std::to_string(day) + "." + std::to_string(month) + "." +
                           std::to_string(year) + ", the product date was not set",
                       false, 2);
        return;
    }
    // Goes to the settings at once, not by way of the copy and syncToSettings().
    factorySettings->writeProductDate(year, month, day);
}

} // namespace ks
