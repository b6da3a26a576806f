/*
 * Compiles a text script into 12-byte QSF records of three 32-bit words and renders them as
 * Base64, hex or log output. The constructor splits the script into token lines, turns them into
 * command records behind two header records, H1 and H2, then fills the headers and lastly the
 * checksum, which depends on everything before it. Loop, fork and total-time lookups read the
 * token lines, which exist only while compiling. A failure leaves no records, just an error text.
 */
#include "formats/QsfCommand.h"

#include "fw/Log.h"
#include "utils/Base64.h"
#include "utils/SerialUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace ks {

namespace {

std::string hex8(uint32_t v)
{
    char text[9];
    std::snprintf(text, sizeof(text), "%08x", v);
    return text;
}

std::string lower(std::string text)
{
    // The unsigned char parameter matters: tolower is undefined for negative values, which
    // non-ASCII characters would give where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool isLabel(const std::vector<std::string>& line)
{
    return !line.empty() && !line[0].empty() && line[0][0] == '@';
}

} // namespace

// ---- QsfCommand -------------------------------------------------------------------------------

uint8_t QsfCommand::byte(int i) const
{
    // Takes i from 0 to 11 and counts from the low end of each word: with timeOffset 0x01020304,
    // byte 0 is 0x04 and byte 3 is 0x01. The hex output and the checksum use this order.
    const uint32_t words[3] = {timeOffset, deltaTime, command};
    return uint8_t(words[i / 4] >> (8 * (i % 4)));
}

std::string QsfCommand::toBase64() const
{
    std::string bytes;
    // Words go out high byte first, the reverse of byte(), so the Base64 and hex forms of one
    // record hold different byte sequences.
    for (uint32_t w : {timeOffset, deltaTime, command}) {
        bytes += char(w >> 24);
        bytes += char(w >> 16);
        bytes += char(w >> 8);
        bytes += char(w);
    }
    return utils::encodeBase64(bytes, false);
}

std::string QsfCommand::toHex() const
{
    std::string text;
    char pair[3];
    for (int i = 0; i < 12; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", byte(i));
        text += pair;
    }
    return text;
}

void QsfCommand::print() const
{
    KS_LOG_I(" - time offset: " << timeOffset << " ms\t delta time: " << deltaTime << " ms\t" << hex8(timeOffset)
                                << " | " << hex8(deltaTime) << " | " << hex8(command) << "\t  base64: " << toBase64());
}

void QsfCommand::printH1() const
{
    std::string magic;
    for (int shift = 24; shift >= 0; shift -= 8) {
        magic += char(timeOffset >> shift);
    }
    // H1 reuses the record fields: the low half of deltaTime is the command count and command is
    // the total time.
    KS_LOG_I("MagicWord: " << magic << " AddSz: " << (deltaTime >> 16) << " nCmd: " << (deltaTime & 0xFFFF)
                           << " TotTime: " << command << "\t  base64: " << toBase64());
    printBytes();
}

void QsfCommand::printBytes() const
{
    std::string text = "bytes: ";
    char pair[3];
    for (int i = 0; i < 12; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", byte(i));
        text += "|";
        text += pair;
    }
    KS_LOG_I(text);
}

void QsfCommand::printH2() const
{
    const std::string base64 = toBase64();
    KS_LOG_I("\t  base64: " << base64);
    utils::printDecryptedShowName(base64);
}

// ---- QsfCommandList ---------------------------------------------------------------------------

QsfCommandList::QsfCommandList(const std::string& script)
{
    try {
        // std::stoi inside parseTime throws on text without a number or out of int range. Catching
        // it here turns one bad time into an empty list with an error instead of a half-built
        // show.
        compile(script);
    } catch (const std::exception& e) {
        commands.clear();
        error = std::string("QSF script not compiled: bad time value (") + e.what() + ")";
        KS_LOG_E(error);
    }
    lines.clear();
}

std::string QsfCommandList::toHex() const
{
    std::string text;
    text.reserve(commands.size() * 24);
    for (const QsfCommand& c : commands) {
        text += c.toHex();
    }
    return text;
}

size_t QsfCommandList::blockCount() const
{
    // Rounds up, so a partly filled last block counts; an empty list has no blocks.
    return (commands.size() + kBlockRecords - 1) / kBlockRecords;
}

std::string QsfCommandList::blockText(size_t block, int bank) const
{
    const size_t first = block * kBlockRecords;
    std::string text = std::to_string(bank) + "," + std::to_string(first) + ",";
    for (size_t i = first; i < commands.size() && i < first + kBlockRecords; ++i) {
        if (i == 0) {
            QsfCommand h1 = commands[0];
            // The bank goes as an ASCII digit into the low byte of the magic word, for example
            // 0x32 for bank 2, so only banks 0 to 9 give a digit. It is set on a copy, which lets
            // one list serve several banks, and the checksum stays valid because it skips this
            // word.
            h1.timeOffset |= uint32_t('0' + bank);
            text += h1.toBase64();
        } else {
            text += commands[i].toBase64();
        }
    }
    return text;
}

void QsfCommandList::printHex() const
{
    std::string text = "Hexdata: ";
    for (const QsfCommand& c : commands) {
        text += c.toHex() + "|";
    }
    KS_LOG_I(text);
}

// Converts a time token to milliseconds: "250" gives 250, "500ms" 500, "2s" 2000 and "1m" 60000.
// Units are lower case only; an unknown unit or a lone letter gives 0, while a known unit after
// text that is not a number throws.
uint32_t QsfCommandList::parseTime(const std::string& token)
{
    if (token.empty()) {
        return 0;
    }
    const unsigned char last = uint8_t(token.back());
    if (std::isdigit(last)) {
        return uint32_t(std::stoi(token));
    }
    if (!std::isalpha(last) || token.size() == 1) {
        return 0;
    }
    const std::string before = token.substr(0, token.size() - 1);
    switch (last) {
    case 'h':
        // Multiplied in 64 bits because 600h is 2160000000 ms, which overflows an int but still
        // fits the unsigned result.
        return uint32_t(int64_t(std::stoi(before)) * 3600000);
    case 'm':
        return uint32_t(int64_t(std::stoi(before)) * 60000);
    case 's':
        // "ms" also ends in "s", so the character before it decides between milliseconds and
        // seconds.
        if (before.back() == 'm') {
            return uint32_t(std::stoi(before.substr(0, before.size() - 1)));
        }
        return uint32_t(int64_t(std::stoi(before)) * 1000);
    default:
        return 0;
    }
}

uint32_t QsfCommandList::commandCode(const std::string& keyword, const std::string& output)
{
    const std::string k = lower(keyword);
    if (k == "loop") {
        return QsfCommand::Loop;
    }
    if (k == "setch") {
        return QsfCommand::SetCh;
    }
    if (k == "fork") {
        return QsfCommand::Fork;
    }
    if (k == "end") {
        return QsfCommand::End;
    }
    if (k == "setrgb") {
        const std::string o = lower(output);
        if (o == "a") {
            return QsfCommand::SetRgbA;
        }
        if (o == "b") {
            return QsfCommand::SetRgbB;
        }
        if (o == "ab") {
            return QsfCommand::SetRgbAB;
        }
    }
    // Zero means no command; compile then emits no record for the line.
    return 0;
}

uint32_t QsfCommandList::lineCode(const Tokens& line) const
{
    // Tokens are the time, the keyword, then the output or argument. A label line with nothing
    // after the label has no keyword and so no code.
    if (line.size() < 2) {
        return 0;
    }
    return commandCode(line[1], line.size() > 2 ? line[2] : std::string());
}

void QsfCommandList::compile(const std::string& script)
{
    commands.clear();
    name.clear();
    error.clear();
    lines.clear();
    for (const std::string& line : utils::split(script, "\r\n")) {
        if (line[0] == '#') {
            continue;
        }
        Tokens tokens = utils::split(line, kTokenSeparators);
        // A line of separators only carries nothing; keeping it would shift loop and fork distances.
        if (!tokens.empty()) {
            lines.push_back(std::move(tokens));
        }
    }
    if (lines.empty()) {
        return;
    }

    // Slots for H1 and H2, filled at the end because H1 needs the final count. Until then,
    // commands.size() - 2 is the number of command records so far.
    commands.resize(2);
    for (size_t i = 1; i < lines.size(); ++i) {
        const Tokens& t = lines[i];
        QsfCommand record;
        record.timeOffset = parseTime(t[0]);
        const uint32_t code = lineCode(t);
        switch (code) {
        case QsfCommand::SetRgbA:
        case QsfCommand::SetRgbB:
        case QsfCommand::SetRgbAB: {
            uint32_t rgb = 0;
            // The three colour values are tokens 4 to 6; a shorter line gives black. The first
            // value lands in the low byte, so 255 128 0 becomes 0x0080FF, with the command code
            // above it in the top byte.
            if (t.size() >= 7) {
                for (int c = 0; c < 3; ++c) {
                    // Values outside a byte would spill into the command code.
                    const int v = std::clamp(utils::safeStoi(t[4 + c], 0), 0, 255);
                    rgb |= uint32_t(v) << (8 * c);
                }
            }
            record.command = code << 24 | rgb;
            if (t.size() > 3) {
                record.deltaTime = parseTime(t[3]);
            }
            commands.push_back(record);
            break;
        }
        case QsfCommand::Loop:
            record.command = uint32_t(QsfCommand::Loop) << 24 | (findLoopEnd(i) & 0xFFFFFF);
            if (t.size() > 2) {
                record.deltaTime = parseTime(t[2]);
            }
            commands.push_back(record);
            break;
        case QsfCommand::Fork:
            // Must run before the push: resolveFork takes the current record count as the fork's
            // own index.
            resolveFork(i, record);
            commands.push_back(record);
            break;
        case QsfCommand::End:
            record.command = uint32_t(QsfCommand::End) << 24;
            commands.push_back(record);
            break;
        default:
            break; // unknown keywords and "setch" give no record
        }
    }

    // H1 counts the commands in 16 bits; a longer script would tell the prop a wrapped count.
    const size_t count = commands.size() - 2;
    if (count > kMaxCommands) {
        commands.clear();
        error = "QSF script not compiled: " + std::to_string(count) + " commands, at most " +
                std::to_string(kMaxCommands) + " fit";
        KS_LOG_E(error);
        return;
    }
    QsfCommand& h1 = commands[0];
    h1.timeOffset = QsfCommand::kMagicWord;
    h1.deltaTime = uint32_t(commands.size() - 2);
    h1.command = totalTime();

    // Splitting lost the original separators, so the name is joined again with single spaces.
    for (const std::string& token : lines[0]) {
        name += (name.empty() ? "" : " ") + token;
    }
    uint32_t words[3] = {0, 0, 0};
    for (size_t i = 0; i < 12 && i < name.size(); ++i) {
        // H2 holds the first 12 bytes of the name, zero-filled when shorter, packed so that
        // byte(i) returns name[i]: "Show" becomes 0x776F6853. The uint8_t cast keeps a negative
        // char from setting the higher bytes.
        words[i / 4] |= uint32_t(uint8_t(name[i])) << (8 * (i % 4));
    }
    commands[1].timeOffset = words[0];
    commands[1].deltaTime = words[1];
    commands[1].command = words[2];

    checksum();
}

uint32_t QsfCommandList::findLoopEnd(size_t loopLine) const
{
    int depth = 1;
    for (size_t j = loopLine + 1; j < lines.size(); ++j) {
        const uint32_t code = lineCode(lines[j]);
        if (code == QsfCommand::Loop) {
            ++depth;
        } else if (code == QsfCommand::End && --depth == 0) {
            return uint32_t(j - loopLine);
        }
    }
    return uint32_t(lines.size() - loopLine);
}

// Searches forward from the fork for "@" plus its argument. The target is the fork's own index
// plus the lines passed that are not labels, the fork included: a fork at index 0 followed by two
// commands and then the label points to 3. The scan then goes on to the next label, since the line
// before it, or the script's last line, supplies deltaTime.
void QsfCommandList::resolveFork(size_t forkLine, QsfCommand& record) const
{
    const Tokens& fork = lines[forkLine];
    const std::string label = fork.size() >= 3 ? "@" + fork[2] : std::string();
    const uint32_t base = uint32_t(commands.size() - 2);
    uint32_t count = 0;
    bool found = false;
    for (size_t j = forkLine; j < lines.size(); ++j) {
        if (!isLabel(lines[j])) {
            ++count;
        } else if (found) {
            record.deltaTime = parseTime(lines[j - 1][0]);
            return;
        } else if (!label.empty() && lines[j][0] == label) {
            record.command = uint32_t(QsfCommand::Fork) << 24 | ((base + count) & 0xFFFFFF);
            found = true;
        }
    }
    record.deltaTime = parseTime(lines.back()[0]);
}

uint32_t QsfCommandList::totalTime() const
{
    const bool labelled = std::any_of(lines.begin(), lines.end(), isLabel);
    if (labelled) {
        for (size_t j = 1; j < lines.size(); ++j) {
            // In a script with labels the main part ends at the first end command directly
            // followed by a label; its time is the total.
            if (isLabel(lines[j]) && lineCode(lines[j - 1]) == QsfCommand::End) {
                return parseTime(lines[j - 1][0]);
            }
        }
        return 0;
    }
    // The size check keeps a script with only a name line from having that name read as an end
    // command.
    if (lines.size() > 1 && lineCode(lines.back()) == QsfCommand::End) {
        return parseTime(lines.back()[0]);
    }
    return 0;
}

void QsfCommandList::checksum()
{
    // Without a command record the last record is H2, whose name bytes must stay.
    if (commands.size() <= 2) {
        return;
    }
    uint32_t s = 0;
    // Adding 1 makes zero bytes count too: from 0, a zero byte gives 1 and a byte of 3 gives (0 +
    // 3 + 1) ^ 3 = 7.
    auto add = [&s](uint8_t x) { s = (s + x + 1) ^ x; };
    // Starts after the magic word, whose low byte changes with the bank.
    for (int i = 4; i < 12; ++i) {
        add(commands[0].byte(i));
    }
    // Stops before the last record, since that one receives the sum in its deltaTime. Any later
    // change to the covered bytes would need a new checksum.
    for (size_t r = 1; r + 1 < commands.size(); ++r) {
        for (int i = 0; i < 12; ++i) {
            add(commands[r].byte(i));
        }
    }
    commands.back().deltaTime = s;
}

} // namespace ks
