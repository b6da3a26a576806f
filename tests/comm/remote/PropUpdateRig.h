#pragma once
// A remote's updater running a radio prop's firmware update with the serial thread's part played
// by the test: queued commands are taken one by one and answered by a radio prop's boot loader
// that lives here (it rebuilds the image from lines and checked packets and reports what it
// holds). Pauses are recorded instead of slept, and the application clock is the test's.
#include "comm/FirmwareConfig.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteUpdater.h"
#include "comm/remote/RqFirmware.h"
#include "core/AppClock.h"
#include "core/ViewState.h"
#include "support/FakeClock.h"
#include "support/ScopedAssetsRoot.h"
#include "support/TempDataDir.h"
#include "utils/Base64.h"
#include "utils/SerialUtils.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ks::test {

inline std::string propHex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// An image whose bytes differ from their neighbours, every value included.
inline std::string propImage(size_t size, unsigned seed = 7)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed) & 0xFF);
    return bytes;
}

// A radio prop's boot loader behind the remote, as the remote relays it.
struct FakeProp {
    std::string uid = "0x1a2b";
    uint32_t cpuId = 0x010CC200;
    uint32_t bootloader = 0x2A24;
    uint64_t capability = 0;
    uint32_t appAddress = 0x8000;
    std::string testResult = "0x90";
    // In its boot loader: the search finds it.
    bool inBoot = true;
    // Answers of the next searches, used up first ("" for "Device not found").
    std::deque<std::string> searchAnswers;
    // Replies to "goff" refused before one is taken.
    int refusedBootSwitches = 0;
    // Commands starting with this text are refused (not OK), this many times; -1 always.
    std::string refusedPrefix;
    int refusals = 0;
    // Commands starting with this text are never answered (no response), or come back without a
    // final line (neither answered nor silent).
    std::string silentPrefix;
    std::string unfinishedPrefix;
    // Sequential packet numbers (counted from 1) taken "OK" but lost.
    std::vector<int> droppedPackets;
    // Called with every command before it is answered.
    std::function<void(const std::string&)> onCommand;

    // What it holds.
    std::string image;
    std::vector<bool> received;
    bool erased = false;
    bool saved = false;
    bool tested = false;
    int packets = 0;
    int badPackets = 0;
    std::vector<std::string> backToApp;

    RemoteCmdList answer(const std::string& command)
    {
        if (onCommand)
            onCommand(command);
        if (!silentPrefix.empty() && command.rfind(silentPrefix, 0) == 0)
            return noAnswer(command);
        if (!unfinishedPrefix.empty() && command.rfind(unfinishedPrefix, 0) == 0) {
            RemoteCmdList reply;
            reply.command = command;
            return reply;
        }
        if (!refusedPrefix.empty() && command.rfind(refusedPrefix, 0) == 0 && refusals != 0) {
            if (refusals > 0)
                --refusals;
            return reply(command, false, "");
        }
        const auto args = utils::split(command.substr(command.find(',') == std::string::npos ? command.size()
                                                                                               : command.find(',') + 1),
                                       ",");
        if (command.rfind("ufwon ", 0) == 0 || command == "ufwoff")
            return reply(command, true, "");
        if (command.rfind("goff ", 0) == 0) {
            if (refusedBootSwitches > 0) {
                --refusedBootSwitches;
                return reply(command, false, "");
            }
            inBoot = true;
            return reply(command, true, "");
        }
        if (command == "ufwcmd 0,0") {
            if (!searchAnswers.empty()) {
                const std::string found = searchAnswers.front();
                searchAnswers.pop_front();
                return reply(command, !found.empty(), found);
            }
            return inBoot ? reply(command, true, uid) : reply(command, false, "");
        }
        if (command.rfind("ufwcmd 2,", 0) == 0) {
            backToApp.push_back(command);
            return reply(command, true, "");
        }
        if (command.rfind("ufwcmd 1,", 0) == 0) {
            tested = false;
            return reply(command, true, "");
        }
        if (command.rfind("ufwcmd 6,", 0) == 0)
            return reply(command, true, tested ? testResult : propHex(capability));
        if (command.rfind("ufwcmd 9,", 0) == 0)
            return reply(command, true, propHex(cpuId));
        if (command.rfind("ufwcmd 10,", 0) == 0)
            return reply(command, true, propHex(bootloader));
        if (command.rfind("ufwcmd 4,", 0) == 0)
            return reply(command, true, propHex(appAddress));
        if (command.rfind("ufwcmd 7,", 0) == 0) {
            erased = args.size() == 2 && args[1] == propHex(slaveEraseValue);
            return reply(command, erased, "");
        }
        if (command.rfind("ufwcmd 3,", 0) == 0) {
            const size_t size = args.size() > 1 ? utils::safeStoul(args[1], 0, nullptr, 16) : 0;
            image.assign(size, '\0');
            received.assign(size, false);
            saved = tested = false;
            packets = 0;
            return reply(command, true, "");
        }
        if (command.rfind("ufwcmd 8,", 0) == 0) {
            const size_t at = utils::safeStoul(args.at(1), 0, nullptr, 16) - appAddress;
            const auto bytes = utils::decodeBase64ToUint8(args.at(2));
            if (image.size() < at + bytes.size())
                image.resize(at + bytes.size());
            for (size_t i = 0; i < bytes.size(); ++i)
                image[at + i] = static_cast<char>(bytes[i]);
            return reply(command, true, "");
        }
        if (command.rfind("ufwcmd 12,", 0) == 0)
            return reply(command, true, status());
        if (command.rfind("ufwhsr ", 0) == 0)
            return packet(command);
        if (command.rfind("ufwcmd 5,", 0) == 0) {
            tested = true;
            return reply(command, true, "");
        }
        return reply(command, false, "");
    }

    static RemoteCmdList reply(const std::string& command, bool ok, const std::string& rest)
    {
        RemoteCmdList list;
        list.command = command;
        list.returned = true;
        list.ok = ok;
        list.reply = command + "\r\n" + (rest.empty() ? "" : "UFW>" + rest + "\r\n") + (ok ? "CMD>OK" : "CMD>Error 1");
        if (!rest.empty())
            list.lines.emplace_back("UFW>" + rest);
        if (!ok)
            list.error = "Error 1";
        return list;
    }
    static RemoteCmdList noAnswer(const std::string& command)
    {
        RemoteCmdList list;
        list.command = command;
        list.noResponse = true;
        return list;
    }

    // The status word: state 8 while receiving, 0 once saved; code 1, or 1 + the holes beyond
    // the part held from the start.
    std::string status() const
    {
        if (held() == 0)
            return "0";
        size_t front = 0;
        while (front < received.size() && received[front])
            ++front;
        const uint64_t end = front == 0 ? 0 : front - 1;
        if (saved)
            return "1,0," + propHex(end);
        std::vector<std::pair<size_t, size_t>> holes;
        size_t last = front;
        for (size_t i = front; i < received.size(); ++i) {
            if (received[i] && i > last)
                holes.emplace_back(last, i - 1);
            if (received[i])
                last = i + 1;
        }
        std::string text = propHex(0x80000001ull + holes.size()) + ",0," + propHex(end);
        for (const auto& [from, to] : holes)
            text += "," + propHex(from) + "," + propHex(to);
        return text;
    }

    RemoteCmdList packet(const std::string& command)
    {
        const size_t first = command.find(',');
        const size_t second = command.find(',', first + 1);
        const size_t offset = utils::safeStoul(command.substr(first + 1, second - first - 1), 0, nullptr, 16);
        const std::string body = command.substr(second + 1);
        if (offset == 0 && body.empty() && command.substr(first + 1, second - first - 1) == "0") {
            saved = held() == received.size();
            return reply(command, saved, "");
        }
        if (body.size() < 5 || static_cast<uint8_t>(body[0]) != 0x7F) {
            ++badPackets;
            return reply(command, false, "");
        }
        const size_t length = (static_cast<uint8_t>(body[1]) << 8) | static_cast<uint8_t>(body[2]);
        const std::string bytes = body.substr(3, length);
        const auto sums = HsrFwContainer::checksum(bytes);
        if (body.size() != length + 5 || static_cast<uint8_t>(body[3 + length]) != sums.second ||
            static_cast<uint8_t>(body[4 + length]) != sums.first || offset + length > image.size()) {
            ++badPackets;
            return reply(command, false, "");
        }
        ++packets;
        const bool lost = std::find(droppedPackets.begin(), droppedPackets.end(), packets) != droppedPackets.end();
        if (!lost)
            for (size_t i = 0; i < length; ++i) {
                image[offset + i] = bytes[i];
                received[offset + i] = true;
            }
        return reply(command, true, "");
    }
    size_t held() const { return static_cast<size_t>(std::count(received.begin(), received.end(), true)); }
};

// Every finish report.
struct PropReports {
    std::vector<std::string> texts;
    std::vector<bool> errors;
    RemoteUpdater::FinishCallback callback()
    {
        return [this](FormatedText text, bool isError) {
            std::string joined;
            for (const auto& run : text.runs)
                joined += run.text + "|";
            texts.push_back(joined);
            errors.push_back(isError);
        };
    }
};

class PropUpdateRig {
public:
    explicit PropUpdateRig(RemoteType type = RemoteType::Classic, int remoteDate = 20210803)
    {
        appDataDir = data.appData();
        setAppClock(clock.fn());
        rqFirmware->remoteKind = type;
        rqFirmware->firmwareDate = remoteDate;
        makeUpdater();
    }
    ~PropUpdateRig() { setAppClock({}); }

    // An image file of the firmware library.
    void addLibraryFile(const std::string& name, const std::string& content)
    {
        std::filesystem::create_directories(data.appData() / "firmware");
        std::ofstream(data.appData() / "firmware" / name, std::ios::binary) << content;
    }
    void makeUpdater()
    {
        queue = std::make_shared<RemoteCmdQueue>(nullptr, std::make_shared<FirmwareConfig>(), rqFirmware);
        updater = std::make_shared<RemoteUpdater>(
            nullptr, queue, [this] { return masterId; },
            [this](std::string uid, bool keepVersion) { refreshed.emplace_back(uid, keepVersion); },
            [this] { ++notResponding; });
        updater->pauseFunction = [this](int64_t ms) {
            pauses.push_back(ms);
            clock.advance(static_cast<double>(ms) / 1000.0);
        };
    }

    // Takes and answers queued commands until the queue is empty or `limit` were sent. Progress is
    // noted after each reply.
    void run(FakeProp& prop, size_t limit = 100000)
    {
        for (size_t n = 0; n < limit; ++n) {
            std::optional<RemoteCmd> record = queue->popFront();
            if (!record)
                return;
            sent.push_back(record->command);
            delays.push_back(record->delayAfterMs);
            const RemoteCmdList reply = prop.answer(record->command);
            if (reply.returned || record->callbackAlways)
                record->dispatch(reply);
            progress.push_back(updater->getFwProgress());
        }
    }
    size_t count(const std::string& prefix) const
    {
        return static_cast<size_t>(std::count_if(sent.begin(), sent.end(), [&](const std::string& c) {
            return c.rfind(prefix, 0) == 0;
        }));
    }
    // The sent commands with packet and line bodies cut off, for comparing sequences.
    std::vector<std::string> heads() const
    {
        std::vector<std::string> out;
        for (const auto& c : sent) {
            size_t cut = c.size();
            // The address or offset stays, the line or packet goes.
            const int commas = c.rfind("ufwcmd 8,", 0) == 0 ? 3 : c.rfind("ufwhsr ", 0) == 0 ? 2 : 0;
            size_t at = 0;
            for (int i = 0; i < commas && at != std::string::npos; ++i)
                at = c.find(',', at == 0 ? 0 : at + 1);
            if (commas > 0 && at != std::string::npos)
                cut = at + 1;
            out.push_back(c.substr(0, cut));
        }
        return out;
    }

    TempDataDir data;
    ScopedAssetsRoot noAssets{data.root() / "no-assets"};
    FakeClock clock{100.0};
    std::shared_ptr<RqFirmware> rqFirmware = std::make_shared<RqFirmware>(RemoteType::Classic);
    std::shared_ptr<RemoteCmdQueue> queue;
    std::shared_ptr<RemoteUpdater> updater;
    std::string masterId = "10";
    PropReports reports;
    std::vector<std::pair<std::string, bool>> refreshed;
    int notResponding = 0;
    std::vector<int64_t> pauses;
    std::vector<std::string> sent;
    std::vector<int64_t> delays;
    std::vector<int> progress;
};

} // namespace ks::test
