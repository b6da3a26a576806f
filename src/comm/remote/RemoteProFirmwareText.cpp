/*
 * Checks and converts text for the firmware update: one bad line voids a whole firmware text, a
 * reply is cut down to one answer, a progress line becomes a percentage. The functions share no
 * state, and input that fails a check gives an empty result.
 */
#include "comm/remote/RemoteProFirmwareText.h"

#include "comm/remote/RemoteCmdList.h"
#include "utils/SerialUtils.h"

namespace ks {

std::vector<std::string> nordicFirmwareLines(const std::string& text)
{
    std::vector<std::string> lines = utils::split(text, "\r\n");
    for (const auto& line : lines) {
        if (line.find(':') == std::string::npos)
            return {};
        for (char c : line)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
                return {};
    }
    return lines;
}

std::string bootCheckCode(const std::string& rawReply)
{
    std::vector<std::string> pieces = utils::split(rawReply, "\r\n");
    if (pieces.size() < 2)
        return {};
    // The last piece is the prompt: "A", "B", ">" give "B".
    pieces.pop_back();
    return pieces.back();
}

std::optional<int> imageApplyProgress(const std::string& line)
{
    const RemoteCmdLine parsed(line);
    if (parsed.name != "UFW")
        return std::nullopt;
    const float total = parsed.getValueFloat("T");
    const float written = parsed.getValueFloat("W");
    // The negated comparisons also refuse NaN, which fails every ordering test.
    if (!(total > 0.0f) || !(written >= 0.0f) || !(written <= total))
        return std::nullopt;
    // T=200 and W=50 give 2.5, cut to 2, so 92.
    return 90 + static_cast<int>(10.0f / total * written);
}

} // namespace ks
