// Feeds arbitrary bytes as an RQ2 device's replies: the reply to "v", the lines of "sd" as bank
// lines, number replies, names, and the factory parameter texts ("cp" lines, configuration files,
// the date and run-time replies) in both layouts. Nothing may crash, and what is read must be
// consistent: a bank line fills a real bank with a name, a normalised set stays as it is when
// normalised again, a name the device stores fits its 32 bytes.
#include "FuzzSupport.h"

#include "comm/remote/RqFactorySettings.h"
#include "comm/remote/RqMainVariables.h"
#include "comm/rq2/Rq2Replies.h"
#include "utils/SerialUtils.h"

#include <memory>
#include <string>

using namespace ks;
using ks::fuzz::check;

namespace {

class OfflineSettings : public RqFactorySettings {
public:
    explicit OfflineSettings(bool segmentLayout)
        : RqFactorySettings(std::make_shared<RqMainVariables>()), segmentLayout(segmentLayout)
    {
        messages = std::make_shared<ConfigMessageQueue>();
    }
    void loadConfigInDevice() override {}
    void loadParam(std::string) override {}
    void loadConfig(std::function<void()>) override {}
    void applyChanges(std::function<void()>) override {}
    void loadUptimeCounter() override {}
    bool hasSegmentParams() override { return segmentLayout; }
    void writeProductDate(int, int, int) override {}

    bool segmentLayout;
};

void checkSettings(const std::string& input, bool segmentLayout)
{
    OfflineSettings settings(segmentLayout);
    // The "cp" reply as the USB load reads it.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& line : rq2::replyLines(input)) {
        const auto pieces = utils::split(line, ":");
        if (pieces.size() >= 2)
            pairs.emplace_back(pieces[0], pieces[1]);
    }
    settings.loadFromLines(pairs);
    check(settings.getLoadedParams() == settings.getEditedParams(), "a load fills both sets alike");
    auto again = settings.getLoadedParams();
    settings.normalizeParams(again);
    check(again == settings.getLoadedParams(), "normalising twice changes nothing");
    check(settings.getChangedParams().empty(), "nothing is changed after a load");

    settings.importParams(input);
    check(settings.getEditedParams().size() == settings.getLoadedParams().size(), "an import adds no key");
    settings.importParams(settings.exportParams());
    settings.getLsCount();
    settings.getLsSubCount(0);
    settings.getUserString();
    settings.getParamChars("pid");
    settings.setBrcfg(static_cast<int>(input.size()));
    settings.setLsType(0, 7);
    settings.setProductDate(input);
    settings.setRunTime(input);
    check(settings.uptimeSeconds >= -1, "a run time is read or unknown");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    const auto version = rq2::parseVersionReply(input);
    if (version.firmwareText)
        check(version.firmwareText->size() <= 8 || version.firmwareVersion == -1, "a firmware text is cut");
    check(version.firmwareVersion == -1 || (version.firmwareVersion >= 0 && version.firmwareVersion <= 99999999),
          "a firmware version is eight digits");

    const auto lines = rq2::replyLines(input);
    RqMainVariables vars;
    for (const auto& line : lines) {
        check(line.find_first_of("\r\n") == std::string::npos, "reply lines lose their line ends");
        if (auto bank = rq2::parseBankLine(line)) {
            check(bank->first >= 0 && bank->first <= 3, "a bank line fills one of four banks");
            check(!bank->second.name.empty() && !bank->second.uid.empty(), "a filled bank has a name and a uid");
            vars.setBank(bank->first, bank->second);
        }
    }
    vars.totalMemory = rq2::numberReply(lines, -1).value_or(-1);
    vars.storeFreeMemory(static_cast<int>(size));
    check(vars.getBankSizes().size() == 5, "four banks and the rest");
    vars.isSpaceAvailable(static_cast<int>(size), static_cast<int>(size % 6) - 1);
    vars.loadOtaFirmware(input);

    const std::string name = rq2::deviceName(input);
    check(name.size() <= 32, "a stored name fits 32 bytes");
    for (char c : name)
        check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a stored name has no control characters");
    check(rq2::showId(input).size() == (size >= 4 ? 8u : 0u), "a show id is eight digits or none");

    checkSettings(input, true);
    checkSettings(input, false);
    return 0;
}
