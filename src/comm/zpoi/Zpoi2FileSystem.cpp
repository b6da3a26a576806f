/*
 * Turns the prop's text replies into a table of files and works out which pictures each bank
 * needs. parseFileList rebuilds the table without bank links; readShowLinks then has to run once
 * for each show's reply, before checkFileUsage and getBankUsage can give a full answer. A flawed
 * list clears usageKnown, which makes checkFileUsage keep every picture. readShowLinks reports an
 * incomplete reply through its result alone and leaves that flag to its caller.
 */
#include "comm/zpoi/Zpoi2FileSystem.h"

#include "images/ImageKey.h"
#include "utils/Time.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iomanip>
#include <string_view>

namespace ks {
namespace {

std::string hex8(uint32_t value)
{
    std::ostringstream out;
    out << std::hex << std::setw(8) << std::setfill('0') << value;
    return out.str();
}

// A file identifier: hexadecimal, with or without "0x", that fits 32 bits.
bool readId(const std::string& text, uint32_t& value)
{
    // A bare "0x" keeps its prefix and fails below, because parsing stops at the x.
    std::string_view digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.remove_prefix(2);
    if (digits.empty())
        return false;
    // The end check refuses trailing characters, such as a space; more than 32 bits comes back as
    // an error.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    return error == std::errc() && end == digits.data() + digits.size();
}

// A file size: decimal digits only (no sign) and no larger than any prop holds.
bool readSize(const std::string& text, uint64_t& value)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value <= zpoi2MaxFileSize;
}

} // namespace

// A file of 300000 bytes needs 3 blocks (300000 / 129024 is about 2.3), so it takes 393216 bytes;
// an empty file takes none. Sizes above 2^24 may be rounded in the conversion, so close to a block
// limit the count can differ from integer arithmetic.
uint64_t zpoi2BlockBytes(uint64_t size)
{
    // Single precision, as the prop's own accounting.
    float blocks = std::ceil(static_cast<float>(size) / 129024.0f);
    return static_cast<uint64_t>(blocks * 131072.0f);
}

std::string Zpoi2File::toText() const
{
    // hex8 formats in a stream of its own, so the size still prints in decimal here.
    std::ostringstream out;
    out << "0x" << hex8(uid) << " 0x" << hex8(hash) << "  ";
    if (isShow())
        out << "SHOW  " << utils::minutesToTimeText(hash) << "  ";
    else
        out << "IMAGE " << utils::minutesToTimeText(uid) << "  " << std::setw(10) << std::setfill(' ') << size
            << " bytes";
    out << "  # " << name;
    return out.str();
}

std::string Zpoi2File::keyText() const
{
    return "0x" + hex8(uid) + ",0x" + hex8(hash);
}

// Reads on after a flaw, so the table holds what could be read, and keeps the first flaw for the
// debug log. The file objects are made anew, which drops all earlier bank links.
void Zpoi2FileSystem::parseFileList(const std::vector<std::string>& lines, std::ostream* debug)
{
    files.clear();
    usageKnown = true;
    problem.clear();
    // Show lines that came whole set their bank below: uid 0x01000003 sets index 2.
    banksTold.fill(false);
    std::string flaw;
    if (debug)
        *debug << "\nSerial read lines: \n";
    // Only an exact "OK" closes the list, and it is then left out of the count. Without it the
    // last line is parsed like the others.
    const bool closed = !lines.empty() && lines.back() == "OK";
    if (!closed)
        flaw = lines.empty() || lines.back().empty() || lines.back()[0] != 'E' ? "no closing line"
                                                                                : "error " + lines.back();
    const size_t count = closed ? lines.size() - 1 : lines.size();
    for (size_t i = 0; i < count; ++i) {
        const std::string& line = lines[i];
        if (debug)
            *debug << line << "\n";
        if (line.empty())
            continue;
        // The name is everything after the third comma, so a show name with commas reads back.
        size_t c1 = line.find(',');
        // A missing comma passes npos on, so testing c2 covers c1 too. The line
        // "0x01000002,0x1a2b3c4d,4096,a,b" gives uid, hash, size 4096 and the name "a,b".
        size_t c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
        size_t c3 = c2 == std::string::npos ? c2 : line.find(',', c2 + 1);
        auto file = std::make_shared<Zpoi2File>();
        if (c2 == std::string::npos || !readId(line.substr(0, c1), file->uid) ||
            !readId(line.substr(c1 + 1, c2 - c1 - 1), file->hash) ||
            !readSize(line.substr(c2 + 1, c3 == std::string::npos ? std::string::npos : c3 - c2 - 1), file->size)) {
            if (flaw.empty())
                flaw = "unreadable line " + std::to_string(i + 1);
            continue;
        }
        // A show file names its bank; any other number is a damaged line that may hide a show.
        if (file->isShow() && (file->uid < 0x01000001u || file->uid > 0x01000004u) && flaw.empty())
            flaw = "show file of no bank in line " + std::to_string(i + 1);
        // The last line of a list that did not close may have been cut anywhere.
        if (file->isShow() && file->uid >= 0x01000001u && file->uid <= 0x01000004u && (closed || i + 1 < count))
            banksTold[(file->uid & 0xF) - 1] = true;
        // The third comma and the name are optional; a line without them still counts as sound.
        file->name = c3 == std::string::npos ? std::string() : line.substr(c3 + 1);
        if (file->name.empty())
            file->name = "FILENAME NOT FOUND";
        // A repeated uid and hash pair is dropped here: emplace keeps the first line.
        files.emplace(Zpoi2FileKey{file->uid, file->hash}, file);
    }
    // A sound list also tells which banks are empty, so all four count as told.
    if (flaw.empty())
        banksTold.fill(true);
    if (!flaw.empty()) {
        usageKnown = false;
        // Not a byte back is silence, not damage.
        problem = lines.empty() ? "the prop does not answer" : "the prop's file list is damaged or incomplete";
        if (debug)
            *debug << "\nFile list not sound: " << flaw << "\n";
    }
    if (debug)
        *debug << "\nStored filesystem:\n" << toText();
}

// Adds links as it goes, so those found before a bad line stay even when the result is false; they
// must then not be taken for the full set.
bool Zpoi2FileSystem::readShowLinks(std::vector<std::string> lines, const Zpoi2File& showFile, std::string& messages)
{
    if (lines.empty()) {
        messages += "Device not responding \n";
        return false;
    }
    // Only a closing line ends a reply; any other last line means the reply was cut short.
    const std::string& last = lines.back();
    // "E5" closes a reply; "E0", "E12" and a half-received "O" do not.
    const bool closed = last == "OK" || (last.size() == 2 && last[0] == 'E' && last[1] >= '1' && last[1] <= '9');
    if (!closed) {
        messages += "Reading was not completed correctly\n";
        return false;
    }
    if (last == "OK")
        messages += "Returned OK\n";
    else
        messages += "Returned error: " + last.substr(1) + "\n";
    const int bank = static_cast<int>(showFile.uid & 0xF);
    lines.pop_back();
    // A line that does not read may name a picture the show uses, which would then look unused.
    bool sound = true;
    for (const auto& line : lines) {
        if (line.empty())
            continue;
        const size_t c1 = line.find(',');
        const size_t c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
        Zpoi2FileKey key;
        // The prefix test comes first, so the first comma is at position 4 or later and c1 - 4
        // cannot wrap. In "UID=0x0001a2b3,0x5a1b2c3d,note" the second comma ends the hash, and the
        // note goes to the messages.
        if (line.rfind("UID=", 0) != 0 || c1 == std::string::npos || !readId(line.substr(4, c1 - 4), key.first) ||
            !readId(line.substr(c1 + 1, c2 == std::string::npos ? c2 : c2 - c1 - 1), key.second)) {
            messages += "Can't parse line data\n";
            sound = false;
            continue;
        }
        if (c2 != std::string::npos)
            messages += "Error read: " + line.substr(c2 + 1) + "\n";
        // A picture the table lacks is only noted in the messages; the reply still counts as
        // completely read.
        auto it = files.find(key);
        if (it != files.end()) {
            it->second->banks.insert(bank);
            messages += it->second->toText() + " insert " + std::to_string(bank) + " to bank usage \n";
        } else {
            messages += "File not stored in choreon app filesystem\n";
        }
    }
    if (!sound) {
        messages += "Reading was not completed correctly\n";
        return false;
    }
    messages += "Reading completed correctly\n";
    return true;
}

// Both end iterators are passed, so tables of different length compare unequal without reading
// past the shorter one. Members are compared because comparing the shared pointers would compare
// addresses. usageKnown, problem and banksTold play no part.
bool Zpoi2FileSystem::sameContent(const Zpoi2FileSystem& other) const
{
    return std::equal(files.begin(), files.end(), other.files.begin(), other.files.end(),
                      [](const auto& a, const auto& b) {
                          return a.first == b.first && a.second->size == b.second->size &&
                                 a.second->name == b.second->name && a.second->banks == b.second->banks;
                      });
}

std::string Zpoi2FileSystem::toText() const
{
    std::string text;
    for (const auto& [key, file] : files)
        text += file->toText() + "\n";
    return text;
}

// With bank 2 going, a picture linked to {2} or to none is left out of the result, and one linked
// to {1, 2} is kept for bank 1. Nothing is erased here: the ERASE lines are log text.
std::set<ImageKey> Zpoi2FileSystem::checkFileUsage(int bank, std::ostream* debug) const
{
    std::set<ImageKey> keep;
    if (debug)
        *debug << "\nCheck file usage in device\n";
    for (const auto& [key, file] : files) {
        if (file->isShow())
            continue;
        ImageKey imageKey;
        imageKey.set(file->hash, file->size);
        // Tested before the links, because with an incomplete reading an empty set of banks proves
        // nothing.
        if (!usageKnown) {
            keep.insert(imageKey);
            if (debug)
                *debug << "KEEP FILE  " << file->toText() << " >>> usage unknown\n";
        } else if (file->banks.empty()) {
            if (debug)
                *debug << "ERASE FILE " << file->toText() << " >>> is unlinked\n";
        } else if (file->banks.size() == 1 && *file->banks.begin() == bank) {
            if (debug)
                *debug << "ERASE FILE " << file->toText() << " >>> linked to erased bank: " << bank << "\n";
        } else {
            keep.insert(imageKey);
            if (debug) {
                *debug << "KEEP FILE  " << file->toText() << " >>> linked to bank: ";
                for (int b : file->banks)
                    *debug << b << " ";
                *debug << "\n";
            }
        }
    }
    return keep;
}

// Splits a shared picture evenly: one block of 131072 bytes used by banks 1 and 2 adds 64 KiB to
// each. Pictures without a link count for no bank.
std::vector<uint64_t> Zpoi2FileSystem::getBankUsage() const
{
    std::vector<double> usage(4, 0.0);
    for (const auto& [key, file] : files) {
        if (file->isShow() || file->banks.empty())
            continue;
        double share = static_cast<double>(zpoi2BlockBytes(file->size)) / static_cast<double>(file->banks.size());
        for (int b : file->banks)
            if (b >= 1 && b <= 4)
                usage[b - 1] += share;
    }
    // The show file belongs to its bank alone and counts in full. The search ends at the first
    // match, so a second show file of the same bank is not added.
    for (uint32_t i = 1; i <= 4; ++i) {
        for (const auto& [key, file] : files)
            if (file->uid == 0x01000000u + i) {
                usage[i - 1] += static_cast<double>(zpoi2BlockBytes(file->size));
                break;
            }
    }
    // Rounds once, after summing, so fractions of shares are not lost on the way. One block shared
    // by three banks shows as 43 KiB each, so the four figures need not add up to the exact total.
    std::vector<uint64_t> result(4);
    for (size_t i = 0; i < 4; ++i)
        result[i] = static_cast<uint64_t>(usage[i] / 1024.0 + 0.5);
    return result;
}

} // namespace ks
