/*
 * Remote replies are matched as whole strings, while a pixel prop's answer builds up in a reader
 * that keeps only its length, first character and whether an 'E' came.
 */
#include "comm/BootLoaderReplies.h"

#include "utils/SerialUtils.h"

#include <cctype>

namespace ks::boot {

bool isRemoteBootLine(const std::string& line)
{
    return line == "BO\r\n" || line == "E1\r\n" || line == "E2\r\n" || line == "E4\r\n";
}

bool isRemoteLineConfirmed(const std::string& reply)
{
    return reply == "OK\r\n";
}

ZpoiAnswer ZpoiAnswerReader::take(char c)
{
    // After "O\r" the "\n" finds nothing open and gives None, so one answer counts once.
    if (c == '\r' || c == '\n')
        return end();
    if (length_ == 0)
        first_ = c;
    ++length_;
    refused_ = refused_ || c == 'E';
    return ZpoiAnswer::None;
}

ZpoiAnswer ZpoiAnswerReader::end()
{
    // Judged before clear() wipes the fields judge() reads.
    const ZpoiAnswer answer = judge();
    clear();
    return answer;
}

void ZpoiAnswerReader::clear()
{
    length_ = 0;
    first_ = 0;
    refused_ = false;
}

ZpoiAnswer ZpoiAnswerReader::judge() const
{
    if (refused_)
        return ZpoiAnswer::Refused;
    // "OK" has length 2, so it confirms nothing.
    if (length_ == 1 && first_ == 'O')
        return ZpoiAnswer::Confirmed;
    return ZpoiAnswer::None;
}

std::vector<std::string> splitFirmwareLines(const std::string& text)
{
    return utils::split(text, "\r\n");
}

bool isPlainHexId(const std::string& id)
{
    // "0x1F" is checked from index 2; "0x" alone and an empty id are refused.
    const size_t start = id.rfind("0x", 0) == 0 ? 2 : 0;
    if (id.size() <= start)
        return false;
    for (size_t i = start; i < id.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(id[i])))
            return false;
    return true;
}

} // namespace ks::boot
