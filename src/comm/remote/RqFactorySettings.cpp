/*
 * Keeps factory parameters as two text maps, one as loaded and one as edited, and converts between
 * the texts and integers, half-words, bytes, characters and floats. loadFromLines() fills both
 * maps alike; the setters and importParams() then change only entries that the edited map already
 * holds, and getChangedParams() returns those whose text no longer matches the loaded one. Methods
 * that read and write back hold paramsMutex while calling others that lock it too, so the mutex
 * has to be recursive.
 */
#include "comm/remote/RqFactorySettings.h"

#include "utils/SerialUtils.h"
#include "utils/Text.h"

#include <cstdio>
#include <sstream>

namespace ks {
namespace {

// Bit offset of byte `n`, wrapped into the 32-bit word.
int byteShift(int n)
{
    // Adding 32 before the second remainder keeps negative input in range, so the result is a
    // valid shift: n = 1 gives 8, n = 4 wraps to 0 and n = -1 gives 24.
    return ((8 * n) % 32 + 32) % 32;
}

} // namespace

RqFactorySettings::RqFactorySettings(std::shared_ptr<RqMainVariables> mainVariables)
    : mainVariables(std::move(mainVariables))
{
}

int RqFactorySettings::parseIntText(const std::string& text)
{
    // Hex passes through 32 unsigned bits so that values above 0x7FFFFFFF fit: "0xFFFFFFFE"
    // becomes -2. Unreadable text gives -1 in both branches, so a stored 0xFFFFFFFF looks the same
    // as a missing value.
    if (text.find("0x") != std::string::npos)
        return static_cast<int>(static_cast<uint32_t>(utils::safeStoul(text, 0xFFFFFFFFu, nullptr, 16)));
    return utils::safeStoi(text, -1, nullptr, 10);
}

std::string RqFactorySettings::lsParamName(int seg, const std::string& name)
{
    return "ls" + std::to_string(seg) + "-" + name;
}

std::string RqFactorySettings::lsSubParamName(int seg, int sub, const std::string& name)
{
    // Segment 0, sub 2 and "vmn" give "ls0-vmn.2".
    return lsParamName(seg, name) + "." + std::to_string(sub);
}

std::string RqFactorySettings::toHexText(const std::string& text)
{
    // Text that already contains "0x" is returned unchanged, whatever its length. "255" becomes
    // "0x000000FF", and unreadable text becomes "0x00000000".
    if (text.find("0x") != std::string::npos)
        return text;
    char out[16];
    std::snprintf(out, sizeof out, "0x%08X", static_cast<unsigned>(static_cast<uint32_t>(utils::safeStoul(text, 0))));
    return out;
}

std::string RqFactorySettings::getParamText(const std::string& key, bool edited) const
{
    std::lock_guard lock(paramsMutex);
    const auto& params = mapOf(edited);
    auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

RqFactorySettings::ParamMap RqFactorySettings::getLoadedParams() const
{
    // The copy is made under the lock, so the caller can walk it without holding the mutex.
    std::lock_guard lock(paramsMutex);
    return loadedParams;
}

RqFactorySettings::ParamMap RqFactorySettings::getEditedParams() const
{
    std::lock_guard lock(paramsMutex);
    return editedParams;
}

int RqFactorySettings::getParamInt(const std::string& key, bool edited) const
{
    std::lock_guard lock(paramsMutex);
    const auto& params = mapOf(edited);
    auto it = params.find(key);
    return it == params.end() ? -1 : parseIntText(it->second);
}

int RqFactorySettings::getParamLow16(const std::string& key, bool edited) const
{
    int value = getParamInt(key, edited);
    // A missing parameter stays -1, which cannot be confused with a real half-word, since those
    // run from 0 to 65535.
    return value == -1 ? -1 : (value & 0xFFFF);
}

int RqFactorySettings::getParamHigh16(const std::string& key, bool edited) const
{
    int value = getParamInt(key, edited);
    // The unsigned shift keeps the sign bit from spreading: 0x80010000 gives 32769, not a negative
    // number.
    return value == -1 ? -1 : static_cast<int>(static_cast<uint32_t>(value) >> 16);
}

int RqFactorySettings::getParamByte(const std::string& key, int n, bool edited) const
{
    int value = getParamInt(key, edited);
    // Byte 0 is the lowest: byte 1 of 0x00020305 is 3. Here a missing parameter reads as 0, not -1
    // as in the half-word getters.
    return value == -1 ? 0 : static_cast<int>((static_cast<uint32_t>(value) >> byteShift(n)) & 0xFFu);
}

// Reads the value as four characters, highest byte first: "0x41424344" gives "ABCD". It parses the
// text itself instead of using getParamInt(), so 0xFFFFFFFF yields four 0xFF bytes and is not
// taken for missing. Missing or unreadable values give four zero bytes.
std::string RqFactorySettings::getParamChars(const std::string& key, bool edited) const
{
    std::lock_guard lock(paramsMutex);
    const auto& params = mapOf(edited);
    auto it = params.find(key);
    if (it == params.end())
        return std::string(4, '\0');
    const bool hex = it->second.find("0x") != std::string::npos;
    const auto value = static_cast<uint32_t>(utils::safeStoul(it->second, 0, nullptr, hex ? 16 : 10));
    std::string chars;
    for (int shift = 24; shift >= 0; shift -= 8)
        chars += static_cast<char>((value >> shift) & 0xFFu);
    return chars;
}

bool RqFactorySettings::hasParam(const std::string& key) const
{
    std::lock_guard lock(paramsMutex);
    return loadedParams.count(key) > 0;
}

std::string RqFactorySettings::getUserString(bool edited) const
{
    return utils::replaceNonAscii(getParamText("ustr", edited), '?');
}

float RqFactorySettings::getVmin(bool edited) const
{
    // A missing parameter arrives as empty text and ends up as the 0.0 fallback.
    return utils::safeStof(getParamText("vmin", edited), 0.0f);
}

float RqFactorySettings::getVmax(bool edited) const
{
    return utils::safeStof(getParamText("vmax", edited), 0.0f);
}

int RqFactorySettings::getBufferSize(bool edited) const
{
    return getParamInt("buf-sz", edited);
}

int RqFactorySettings::getLsSize(int seg) const
{
    return getParamInt(lsParamName(seg, "sz"));
}

int RqFactorySettings::getLsCfgByte(int seg) const
{
    return getParamByte(lsParamName(seg, "cfg"), 0);
}

int RqFactorySettings::getLsVmn(int seg, int sub) const
{
    return getParamInt(lsSubParamName(seg, sub, "vmn"));
}

int RqFactorySettings::getLsVmf(int seg, int sub) const
{
    return getParamInt(lsSubParamName(seg, sub, "vmf"));
}

int RqFactorySettings::getLsVmt(int seg, int sub) const
{
    return getParamInt(lsSubParamName(seg, sub, "vmt"));
}

// Counts segments up to the first one without a positive size; a missing one reads as -1 and ends
// the count too. Sizes 100, 0, 50 give 1, because nothing after a gap is counted.
int RqFactorySettings::getLsCount() const
{
    for (int seg = 0; seg < 3; ++seg)
        if (getLsSize(seg) <= 0)
            return seg;
    return 3;
}

int RqFactorySettings::getLsSubCount(int seg) const
{
    // The same rule as for segments: the first sub without a positive "vmn" ends the count, at
    // most 16.
    for (int sub = 0; sub < 16; ++sub)
        if (getLsVmn(seg, sub) <= 0)
            return sub;
    return 16;
}

// A key that was never loaded is silently ignored, so edits cannot add parameters to the map.
void RqFactorySettings::setParamText(const std::string& key, const std::string& text)
{
    std::lock_guard lock(paramsMutex);
    auto it = editedParams.find(key);
    if (it != editedParams.end())
        it->second = text;
}

// One lock covers the whole set, so a reader on another thread never sees it half applied.
void RqFactorySettings::setParamTexts(const ParamMap& values)
{
    std::lock_guard lock(paramsMutex);
    for (const auto& [key, text] : values) {
        auto it = editedParams.find(key);
        if (it != editedParams.end())
            it->second = text;
    }
}

void RqFactorySettings::setParam(const std::string& key, int value)
{
    setParamText(key, std::to_string(value));
}

// Writes eight hex digits where setParam() writes decimal. The form matters, because
// getChangedParams() compares texts: "5" and "0x00000005" count as different.
void RqFactorySettings::setParamInt(const std::string& key, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(static_cast<uint32_t>(value)));
    setParamText(key, text);
}

void RqFactorySettings::setParamLow16(const std::string& key, int v)
{
    // Held across the read and the write so that no other change slips in between. A parameter
    // that reads as -1 is left alone. Setting 5 on 0x00021234 gives 0x00020005.
    std::lock_guard lock(paramsMutex);
    int old = getParamInt(key, true);
    if (old == -1)
        return;
    setParamInt(key, static_cast<int>((static_cast<uint32_t>(old) & 0xFFFF0000u) | (static_cast<uint32_t>(v) & 0xFFFFu)));
}

void RqFactorySettings::setParamHigh16(const std::string& key, int v)
{
    std::lock_guard lock(paramsMutex);
    int old = getParamInt(key, true);
    if (old == -1)
        return;
    setParamInt(key, static_cast<int>((static_cast<uint32_t>(v) << 16) | (static_cast<uint32_t>(old) & 0xFFFFu)));
}

void RqFactorySettings::setParamByte(const std::string& key, int n, int v)
{
    std::lock_guard lock(paramsMutex);
    int old = getParamInt(key, true);
    if (old == -1)
        return;
    const int s = byteShift(n);
    // Only the addressed byte is cleared and replaced: writing 7 to byte 1 of 0x00020305 gives
    // 0x00020705. Higher bits of `v` are cut off.
    const uint32_t cleared = static_cast<uint32_t>(old) & ~(0xFFu << s);
    setParamInt(key, static_cast<int>(cleared | ((static_cast<uint32_t>(v) & 0xFFu) << s)));
}

void RqFactorySettings::setBrcfg(int v)
{
    setParamByte("brcfg", 0, v);
    // Byte 1 gets half the value, rounded toward zero: 25 stores 25 and 12.
    setParamByte("brcfg", 1, v / 2);
}

void RqFactorySettings::setW2Sleep(bool on)
{
    setParamInt("w2sleep", on ? 1800000 : 0);
}

void RqFactorySettings::setLsType(int seg, int v)
{
    const std::string key = lsParamName(seg, "tp");
    // The high half is always set to 2 and the type goes into the low half, so type 5 is stored as
    // 0x00020005.
    setParamHigh16(key, 2);
    setParamLow16(key, v);
}

void RqFactorySettings::setLsSize(int seg, int v)
{
    setParam(lsParamName(seg, "sz"), v);
}

void RqFactorySettings::setLsCfgByte(int seg, int v)
{
    const std::string key = lsParamName(seg, "cfg");
    setParamByte(key, 0, v);
    // Byte 1 is set to 2 with each change, while bytes 2 and 3 keep their content.
    setParamByte(key, 1, 2);
}

void RqFactorySettings::setLsVmn(int seg, int sub, int v)
{
    setParam(lsSubParamName(seg, sub, "vmn"), v);
}

void RqFactorySettings::setLsVmf(int seg, int sub, int v)
{
    setParam(lsSubParamName(seg, sub, "vmf"), v);
}

void RqFactorySettings::setLsVmt(int seg, int sub, int v)
{
    setParam(lsSubParamName(seg, sub, "vmt"), v);
}

// Names the first three keys and counts the rest: five keys give "a, b, c and 2 more". An empty
// list gives empty text.
std::string RqFactorySettings::keyListText(const std::vector<std::string>& keys)
{
    constexpr size_t named = 3;
    std::string text;
    for (size_t i = 0; i < keys.size() && i < named; ++i)
        text += (i ? ", " : "") + keys[i];
    if (keys.size() > named)
        text += " and " + std::to_string(keys.size() - named) + " more";
    return text;
}

// Compares in one direction: an expected key that is absent from `read` counts as differing, but
// extra keys in `read` are not reported. Values must match as text, so a different notation of the
// same number differs.
std::vector<std::string> RqFactorySettings::differingKeys(const ParamMap& expected, const ParamMap& read)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : expected)
        if (auto it = read.find(key); it == read.end() || it->second != value)
            keys.push_back(key);
    return keys;
}

// With the edited map empty, the setters have no effect until parameters are inserted or loaded
// again.
void RqFactorySettings::clear()
{
    std::lock_guard lock(paramsMutex);
    paramsLoaded = false;
    paramsConfirmed = false;
    loadedParams.clear();
    editedParams.clear();
}

void RqFactorySettings::insertParam(const std::string& key, const std::string& value)
{
    std::lock_guard lock(paramsMutex);
    insertUnlocked(key, value);
}

// The caller holds paramsMutex. emplace() keeps an existing entry, so the first value of a
// repeated key wins, and fresh values replace old ones only after clear(). Pairs with an empty key
// or value are dropped.
void RqFactorySettings::insertUnlocked(const std::string& key, const std::string& value)
{
    if (key.empty() || value.empty())
        return;
    loadedParams.emplace(key, value);
    editedParams.emplace(key, value);
}

void RqFactorySettings::loadFromLines(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::lock_guard lock(paramsMutex);
    for (const auto& [key, value] : pairs)
        insertUnlocked(key, value);
    normalizeParams(loadedParams);
    // Copying after the normalisation makes both maps identical, so nothing counts as changed;
    // earlier edits are discarded.
    editedParams = loadedParams;
    paramsLoaded = true;
    paramsConfirmed = true;
}

void RqFactorySettings::importParams(const std::string& text)
{
    std::lock_guard lock(paramsMutex);
    for (const auto& line : utils::split(text, "\r\n")) {
        const auto pieces = utils::split(line, ":");
        // A line that does not split into exactly a key and a value is skipped, and so are unknown
        // keys below.
        if (pieces.size() != 2)
            continue;
        auto it = editedParams.find(pieces[0]);
        if (it != editedParams.end())
            it->second = pieces[1];
    }
    // The loaded map was normalised too, so imported texts have to take the same form before the
    // two are compared.
    normalizeParams(editedParams);
}

std::string RqFactorySettings::exportParams() const
{
    std::lock_guard lock(paramsMutex);
    std::string text;
    // Writes the edited values, one "key:value" per line, which is the form importParams() reads
    // back.
    for (const auto& [key, value] : editedParams)
        text += key + ":" + value + "\n";
    return text;
}

// Returns the edited text of each loaded key whose value differs.
RqFactorySettings::ParamMap RqFactorySettings::getChangedParams() const
{
    std::lock_guard lock(paramsMutex);
    ParamMap changed;
    for (const auto& [key, value] : loadedParams) {
        auto it = editedParams.find(key);
        if (it != editedParams.end() && it->second != value)
            changed.emplace(key, it->second);
    }
    return changed;
}

} // namespace ks
