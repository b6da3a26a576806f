// Feeds arbitrary bytes as the pixel prop's replies to the functions the device's workers read
// them with. The bytes up to the first NUL are the answer to "d", the rest the answer to "J" for
// the first show file listed; each is cut into lines as the port's readLine gives them. The whole
// input is also read as the answers to "v", "n", "i" and the older props' "d" and "n". Nothing
// may crash, and what is read must be consistent: a file list counts as sound only when closed
// and every line read, a show's links as complete only when every line named a file.
#include "FuzzSupport.h"

#include "comm/zpoi/Zpoi2FileSystem.h"
#include "comm/zpoi/ZpoiReplies.h"
#include "images/ImageKey.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace ks;
using ks::fuzz::check;

namespace {

// What AbstractSerial::readLine gives: up to and with a line feed, or 1000 bytes.
std::vector<std::string> portLines(const std::string& bytes)
{
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : bytes) {
        piece += c;
        if (c == '\n' || piece.size() == 1000) {
            pieces.push_back(piece);
            piece.clear();
        }
    }
    if (!piece.empty())
        pieces.push_back(piece);
    return pieces;
}

// ZpoiDevice::readLines over those pieces.
std::vector<std::string> replyLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    for (const std::string& piece : portLines(bytes)) {
        if (addReplyLine(lines, piece))
            break;
    }
    return lines;
}

bool isHex32(const std::string& text)
{
    std::string digits = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? text.substr(2) : text;
    if (digits.empty())
        return false;
    size_t start = digits.find_first_not_of('0');
    const std::string significant = start == std::string::npos ? "0" : digits.substr(start);
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return significant.size() <= 8;
}

// "UID=<uid>,<hash>" with an optional ",<note>": the only line a "J" reply holds besides its end
// (and empty ones).
bool isLinkLine(const std::string& line)
{
    if (line.empty())
        return true;
    if (line.rfind("UID=", 0) != 0)
        return false;
    const std::string rest = line.substr(4);
    const size_t c1 = rest.find(',');
    if (c1 == std::string::npos)
        return false;
    const size_t c2 = rest.find(',', c1 + 1);
    return isHex32(rest.substr(0, c1)) && isHex32(rest.substr(c1 + 1, c2 == std::string::npos ? c2 : c2 - c1 - 1));
}

void checkFileList(const Zpoi2FileSystem& fs, const std::vector<std::string>& lines)
{
    for (const auto& [key, file] : fs.files) {
        check(key.first == file->uid && key.second == file->hash, "files are kept under their own key");
        check(file->size <= zpoi2MaxFileSize, "no file larger than a prop holds");
        check(!file->name.empty(), "every file has a name");
        check(file->banks.empty(), "a fresh list links no file");
        file->toText();
    }
    if (fs.usageKnown) {
        check(!lines.empty() && lines.back() == "OK", "a sound list is closed");
        size_t listed = 0;
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            listed += !lines[i].empty();
        check(fs.files.size() <= listed, "no more files than lines");
        for (const auto& [key, file] : fs.files)
            check(!file->isShow() || (file->uid >= 0x01000001u && file->uid <= 0x01000004u),
                  "a sound list has shows of banks 1 to 4 only");
    } else {
        check(!fs.problem.empty(), "a list not sound says why");
    }
    fs.getBankUsage();
}

void checkLinks(Zpoi2FileSystem fs, const Zpoi2File& show, const std::string& bytes)
{
    const std::vector<std::string> lines = replyLines(bytes);
    std::string messages;
    const bool complete = fs.readShowLinks(lines, show, messages);
    const int bank = static_cast<int>(show.uid & 0xF);
    if (complete) {
        const std::string& last = lines.back();
        check(last == "OK" || (last.size() == 2 && last[0] == 'E' && last[1] >= '1' && last[1] <= '9'),
              "a complete reply has its closing line");
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            check(isLinkLine(lines[i]), "a reply with a line that names no file is not complete");
    }
    for (const auto& [key, file] : fs.files) {
        for (int b : file->banks)
            check(b == bank, "links go to the show's bank only");
    }
    if (!fs.usageKnown)
        return;
    // What may be erased: with usage known, a picture linked to no bank but the one written.
    for (int b = 1; b <= 4; ++b) {
        const auto keep = fs.checkFileUsage(b, nullptr);
        for (const auto& entry : fs.files) {
            const Zpoi2File& file = *entry.second;
            if (file.isShow())
                continue;
            ImageKey k;
            k.set(file.hash, file.size);
            const bool kept = keep.count(k) > 0;
            const bool usedElsewhere = !file.banks.empty() && !(file.banks.size() == 1 && *file.banks.begin() == b);
            check(!usedElsewhere || kept, "a picture another bank uses is kept");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    const ZpoiIdentity id = parseZpoiIdentity(input);
    check(id.generation >= -1 && id.generation <= 9, "a generation is one digit or unknown");
    check(std::isfinite(id.firmwareVersion) && id.firmwareVersion >= 0.0f &&
              id.firmwareVersion < zpoiMaxFirmwareVersion,
          "a firmware version is a real one or unknown");
    check(id.fileSystem == (input.find("ZPOI5A") != std::string::npos), "the file system goes with ZPOI5A");

    const size_t cut = input.find('\0');
    const std::string listBytes = input.substr(0, cut);
    const std::string linkBytes = cut == std::string::npos ? std::string() : input.substr(cut + 1);

    const std::vector<std::string> lines = replyLines(listBytes);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        check(line.empty() || (line.back() != '\r' && line.back() != '\n'), "reply lines lose their line ends");
    }
    Zpoi2FileSystem fs;
    fs.parseFileList(lines, nullptr);
    checkFileList(fs, lines);

    Zpoi2File show;
    show.uid = 0x01000001u;
    for (const auto& [key, file] : fs.files)
        if (file->isShow()) {
            show = *file;
            break;
        }
    checkLinks(fs, show, linkBytes);

    if (const auto memory = parseMemoryZpoi2(replyLines(input)))
        static_cast<void>(static_cast<int64_t>(memory->total) - memory->free);
    const ZpoiLegacyBanks banks = parseLegacyBanks(input);
    check(banks.names.size() == 4 && banks.told.size() == 4, "four banks");
    if (const auto memory = parseLegacyMemory(input))
        check(memory->banks.size() == 4, "four bank figures");
    if (const auto name = parseDeviceName(input))
        check(name->find_first_of("\r\n") == std::string::npos && !name->empty(), "a name is one line");
    for (const std::string& piece : portLines(input))
        readConfirmLine(piece);
    return 0;
}
