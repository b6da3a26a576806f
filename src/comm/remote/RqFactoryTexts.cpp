// The value forms of the two parameter layouts, and the product date and run time texts.
#include "comm/remote/RqFactorySettings.h"

#include "fw/Log.h"
#include "utils/SerialUtils.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <unordered_map>

namespace ks {
namespace {

// Goes through parseIntText, so "0x1F" becomes "31" and "31" stays "31". Text that cannot be read
// becomes "-1", the value the accessors count as absent.
std::string decimalForm(const std::string& text)
{
    return std::to_string(RqFactorySettings::parseIntText(text));
}

std::string floatText(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string floatForm(const std::string& text)
{
    return floatText(utils::safeStof(text, 0.0f));
}

// One decimal, halves away from zero, in single precision.
std::string tenthsForm(const std::string& text)
{
    const float value = utils::safeStof(text, 0.0f);
    // 3.25 becomes 32.5, rounds to 33 and ends as "3.3".
    return floatText(std::round(value * 10.0f) / 10.0f);
}

// Looks the key up with find rather than operator[], so a parameter the prop did not report is not
// added to the set.
template <typename Form>
void rewrite(RqFactorySettings::ParamMap& params, const std::string& key, Form form)
{
    auto it = params.find(key);
    if (it != params.end())
        it->second = form(it->second);
}

std::string hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

} // namespace

// Rewrites the values in place and neither adds nor removes keys. Which branch runs depends on the
// transport's hasSegmentParams.
void RqFactorySettings::normalizeParams(ParamMap& params)
{
    if (hasSegmentParams()) {
        // The keys are fixed: name them once, not for every load.
        static const std::unordered_map<std::string, std::string (*)(const std::string&)> forms = [] {
            std::unordered_map<std::string, std::string (*)(const std::string&)> keys;
            keys["buf-sz"] = decimalForm;
            keys["pfwv"] = decimalForm;
            for (const char* key : {"vlow", "vmax", "vmin", "voff"})
                keys[key] = floatForm;
            // Two segments of sixteen sub-entries each, giving keys from "ls0-sz" to "ls1-vmt.15".
            // A prop with more of either needs these bounds raised, or the extra values stay as
            // they were read.
            for (int seg = 0; seg < 2; ++seg) {
                keys[lsParamName(seg, "sz")] = decimalForm;
                for (int sub = 0; sub < 16; ++sub)
                    for (const char* name : {"vmn", "vmf", "vmt"})
                        keys[lsSubParamName(seg, sub, name)] = decimalForm;
            }
            return keys;
        }();
        for (auto& [key, value] : params) {
            auto form = forms.find(key);
            if (form != forms.end())
                value = form->second(value);
        }
        return;
    }
    for (auto& [key, value] : params) {
        // These keys must not reach toHexText: "ustr", "pfwv" and "tmax" keep their text as it is,
        // and the other four are rewritten as decimals below.
        if (key == "ustr" || key == "pfwv" || key == "tmax" || key == "voff" || key == "vmin" || key == "vmax" ||
            key == "vlow")
            continue;
        value = toHexText(value);
    }
    for (const char* key : {"voff", "vmin", "vmax", "vlow"})
        rewrite(params, key, tenthsForm);
}

// Builds the command that writes the date. For 2024-3-15 the word is 0x18030f00 and the result
// "tsp 0x18030f00 0xe7fcf100". Month and day are not masked, so each must fit in one byte or it
// spills into its neighbour.
std::string RqFactorySettings::parseProductDateCommand(int year, int month, int day)
{
    // 2000 + 48 is 2048, a multiple of 256, so the low byte is the number of years since 2000:
    // 2024 gives 2072, whose low byte is 24. setProductDate adds the 2000 back.
    const uint32_t word = ((static_cast<uint32_t>(year + 48) & 0xFFu) << 24) | (static_cast<uint32_t>(month) << 16) |
                          (static_cast<uint32_t>(day) << 8);
    // The two's complement of the word: both numbers add up to zero in 32 bits, which the log line
    // below shows.
    const uint32_t check = 0u - word;
    const std::string command = "tsp 0x" + hex8(word) + " 0x" + hex8(check);
    KS_LOG_I("parseProductDateCommand: a = " << std::hex << word << " b = " << check << " b + a = "
                                             << static_cast<uint32_t>(word + check) << std::dec);
    KS_LOG_I(command);
    return command;
}

void RqFactorySettings::setProductDate(const std::string& text)
{
    std::string status;
    std::unique_lock lock(textsMutex);
    if (text.empty()) {
        productDateText = "Product date:    N/A";
        status = "Product date is not loaded";
    } else if (text == "0xFFFFFFFF") {
        productDateText = "Product date:";
        productDateNotSet = true;
        status = "Product date is not set";
    } else {
        // Reverses the layout of parseProductDateCommand: "0x18030F00" reads as day 15, month 3,
        // year 24 and is shown as "15.3.2024".
        const auto word = static_cast<uint32_t>(utils::safeStoul(text, 0, nullptr, 16));
        // The top byte counts years from 2000: 5 is 2005, not "205".
        const std::string date = std::to_string((word >> 8) & 0xFFu) + "." + std::to_string((word >> 16) & 0xFFu) +
                                 "." + std::to_string(2000 + (word >> 24));
        productDateText = "Product date:    " + date;
        productDateNotSet = false;
        status = "Product date: " + date;
    }
    // Released before the push, so textsMutex is not held while the message queue takes its own
    // mutex.
    lock.unlock();
    if (messages)
        messages->push(status, false, 0);
}

void RqFactorySettings::setRunTime(const std::string& text)
{
    const int seconds = utils::safeStoi(text, -1, nullptr, 10);
    // A counter never runs below zero: any negative reply is unreadable.
    uptimeSeconds = seconds < 0 ? -1 : seconds;
    // The request count and the earlier texts stay as they are, so isUptimeRequestDue can still
    // allow another try.
    if (seconds < 0)
        return;
    uptimeRequests = 0;
    const int hours = seconds / 3600;
    // 7384 seconds are 2 hours and 123 - 120 = 3 minutes; the 4 seconds left over are dropped.
    const int minutes = seconds / 60 - hours * 60;
    const std::string span = std::to_string(hours) + " h " + std::to_string(minutes) + " min";
    std::lock_guard lock(textsMutex);
    runTimePanelText = "Run time:    " + span;
    runTimeText = "Run time: " + span;
}

std::string RqFactorySettings::getRunTimeText() const
{
    if (isUptimeUnavailable())
        return "Run time: not available";
    std::lock_guard lock(textsMutex);
    return runTimeText;
}

bool RqFactorySettings::isUptimeRequestDue(double now) const
{
    if (uptimeSeconds != -1 || uptimeRequests >= uptimeAttempts)
        return false;
    // The first request needs no wait, as lastUptimeRequest holds no real time yet. After one
    // noted at 10.0 the next is due from 13.0.
    return uptimeRequests == 0 || now - lastUptimeRequest >= uptimeRetrySeconds;
}

// Counts requests, not failed answers, so call it once for each request actually sent.
void RqFactorySettings::noteUptimeRequest(double now)
{
    ++uptimeRequests;
    lastUptimeRequest = now;
}

// Turns true as soon as the third request is noted, even before its answer arrives; a value that
// comes later turns it false again.
bool RqFactorySettings::isUptimeUnavailable() const
{
    return uptimeSeconds == -1 && uptimeRequests >= uptimeAttempts;
}

std::string RqFactorySettings::getRunTimePanelText() const
{
    std::lock_guard lock(textsMutex);
    return runTimePanelText;
}

std::string RqFactorySettings::getProductDateText() const
{
    std::lock_guard lock(textsMutex);
    return productDateText;
}

bool RqFactorySettings::isProductDateNotSet() const
{
    std::lock_guard lock(textsMutex);
    return productDateNotSet;
}

} // namespace ks
