/*
 * Answers the update commands a remote relays to radio props in their boot loaders, from state
 * kept per prop. reply() is the entry: it notes the update mode, handles the switch into the boot
 * loader itself, and hands the rest to search(), bootCommand() or packet(). An update runs in
 * order: update mode on, connect, erase where the prop needs it, start the write, send lines or
 * packets, test, send away. Both transfers fill the same image and written flags, and the test and
 * the status judge from those. One mutex guards everything, and the private methods expect it to
 * be held already.
 */
#include "sim/RadioPropBootSim.h"

#include "comm/remote/RqFirmware.h"
#include "utils/Base64.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace ks::sim {

namespace {

using Reply = RemoteSim::Reply;

// Without this bit in a prop's capability word, a write start that announces a size is refused, so
// packets cannot be used.
constexpr uint32_t hsrCapability = 0x200000;
// From this version on a boot loader takes packets only.
constexpr uint32_t packetsOnlyBootloader = 0x3146;
// These props take packets of 512 bytes instead of 128, but only behind a new-type remote;
// maxPacket() checks both.
constexpr uint32_t bigPacketCpus[] = {0x010FC241, 0x030FC241, 0x070FC241, 0x080FC241};
// The default for props whose needsErase is unset: their write start is refused until an erase has
// succeeded since the last connect.
constexpr uint32_t erasingCpus[] = {0x010CC200, 0x010FC241, 0x070FC241};

std::string hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// Hexadecimal with or without "0x"; nothing when the text is anything else.
std::optional<uint64_t> parseHex(const std::string& text)
{
    // rfind with position 0 tests for a prefix without scanning the whole text. The two tests are
    // joined before the choice, so either spelling skips two characters.
    size_t at = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? 2 : 0;
    // Sixteen digits fill 64 bits exactly, so the sum below cannot overflow. A bare "0x" and an
    // empty text both end here.
    if (at >= text.size() || text.size() - at > 16)
        return std::nullopt;
    uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + uint64_t(digit);
    }
    return value;
}

// Gives at least one part, even for an empty text, so callers may read parts[0] unchecked. Empty
// parts are kept: "a,,b" gives three.
std::vector<std::string> splitAt(const std::string& text, char mark)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

Reply ok(std::vector<std::string> lines = {})
{
    Reply reply;
    reply.lines = std::move(lines);
    return reply;
}

Reply refused(const std::string& error)
{
    Reply reply;
    reply.final = "CMD>" + error;
    return reply;
}

Reply word(const std::string& text)
{
    return ok({"UFW>" + text});
}

// "=" is outside the accepted set, so a filled line is refused. A remainder of one character could
// not carry a whole byte.
bool isBase64Line(const std::string& text)
{
    // No "=" fill: a line of r bytes ends with 2 or 3 characters for a remainder of 1 or 2.
    if (text.empty() || text.size() % 4 == 1)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    });
}

// The bytes of a packet, or nothing when its head, length or sums do not match.
std::optional<std::string> unpack(const std::string& packet)
{
    // Five bytes are the smallest packet: the 0x7f mark, two length bytes and two sums around no
    // data.
    if (packet.size() < 5 || uint8_t(packet[0]) != 0x7f)
        return std::nullopt;
    const size_t length = (size_t(uint8_t(packet[1])) << 8) | uint8_t(packet[2]);
    if (packet.size() != length + 5)
        return std::nullopt;
    // Both sums wrap at 8 bits, and the running sum of sums comes first in the packet. For the
    // data 10 20 (hex), s1 ends at 30 and s2 at 10 + 30 = 40, so the packet is 7f 00 02 10 20 40
    // 30.
    uint8_t s1 = 0, s2 = 0;
    for (size_t i = 3; i < 3 + length; ++i) {
        s1 = uint8_t(s1 + uint8_t(packet[i]));
        s2 = uint8_t(s2 + s1);
    }
    if (uint8_t(packet[3 + length]) != s2 || uint8_t(packet[4 + length]) != s1)
        return std::nullopt;
    return packet.substr(3, length);
}

// The packet transfer counts as whole only after its end mark set saved. The line transfer has no
// end mark, so every byte up to the highest address written must have come. The empty check is
// needed because all_of is true for no bytes.
bool wholeImage(const RadioPropBootSim::BootProp& prop)
{
    if (prop.announcedSize > 0)
        return prop.saved;
    return !prop.image.empty() && std::all_of(prop.written.begin(), prop.written.end(), [](bool b) { return b; });
}

// One past the last byte the prop holds.
size_t heldEnd(const RadioPropBootSim::BootProp& prop)
{
    // Searched from the back, so holes before the last byte do not matter. Flags 1,1,0,1,0 give 4;
    // with no byte written the result is 0.
    const auto last = std::find(prop.written.rbegin(), prop.written.rend(), true);
    return size_t(prop.written.rend() - last);
}

} // namespace

void RadioPropBootSim::setRemote(RemoteModel model, int firmwareDate)
{
    std::lock_guard lock(mutex_);
    model_ = model;
    firmwareDate_ = firmwareDate;
}

// The date field is the eight-digit day followed by a fixed time of day, fourteen digits in all.
void RadioPropBootSim::describeRemote(RemoteSim::State& state, RemoteModel model, int firmwareDate)
{
    state.hardware = model == RemoteModel::NewType ? "KSC-1" : "KSM-1";
    state.date = std::to_string(firmwareDate) + "120000";
}

// Takes the lock, so reply() and bootCommand(), which already hold it, repeat the condition
// instead of calling this. A change to the rule has to be made in all three places.
bool RadioPropBootSim::hsrRemote() const
{
    std::lock_guard lock(mutex_);
    return model_ == RemoteModel::NewType && firmwareDate_ > 20241003;
}

bool RadioPropBootSim::updateMode() const
{
    std::lock_guard lock(mutex_);
    return updateMode_;
}

void RadioPropBootSim::addProp(const BootProp& prop)
{
    std::lock_guard lock(mutex_);
    props_.push_back(prop);
}

// The edit runs under the lock. It must not call back into this object, which would lock the same
// mutex twice, nor keep the reference, which a later addProp() can invalidate.
bool RadioPropBootSim::editProp(uint32_t uid, const std::function<void(BootProp&)>& edit)
{
    std::lock_guard lock(mutex_);
    BootProp* prop = find(uid);
    if (prop)
        edit(*prop);
    return prop != nullptr;
}

// Returns a copy, so a test can read it at leisure while the peer thread goes on changing the
// prop.
std::optional<RadioPropBootSim::BootProp> RadioPropBootSim::prop(uint32_t uid) const
{
    std::lock_guard lock(mutex_);
    for (const auto& prop : props_)
        if (prop.uid == uid)
            return prop;
    return std::nullopt;
}

// The caller holds the lock. The pointer goes into the vector, so it is good only until a prop is
// added.
RadioPropBootSim::BootProp* RadioPropBootSim::find(uint32_t uid)
{
    for (auto& prop : props_)
        if (prop.uid == uid)
            return &prop;
    return nullptr;
}

// Serves two purposes: the largest data size packet() accepts, and the longest single hole
// status() reports, so that one packet can fill one reported hole.
size_t RadioPropBootSim::maxPacket(const BootProp& prop) const
{
    const bool big = std::find(std::begin(bigPacketCpus), std::end(bigPacketCpus), prop.cpuId) != std::end(bigPacketCpus);
    return big && model_ == RemoteModel::NewType ? 512 : 128;
}

// The byte after the second comma must be the packet mark. The end of the data, "ufwhsr <uid>,0,",
// has none and therefore counts as an ordinary text line.
bool RadioPropBootSim::isPacketCommand(const std::string& text)
{
    if (text.rfind("ufwhsr ", 0) != 0)
        return false;
    const size_t first = text.find(',');
    const size_t second = first == std::string::npos ? first : text.find(',', first + 1);
    return second != std::string::npos && second + 1 < text.size() && uint8_t(text[second + 1]) == 0x7f;
}

// Head, data, two sums and the line feed are added up. In "ufwhsr 1a2b,0x0," the packet starts at
// 16, so 4 data bytes give 16 + 3 + 4 + 2 + 1 = 26. The maximum tells the caller to go on
// collecting, since the length bytes are still on their way.
size_t RadioPropBootSim::packetCommandLength(const std::string& text)
{
    if (!isPacketCommand(text))
        return text.size();
    const size_t head = text.find(',', text.find(',') + 1) + 1;
    if (text.size() < head + 3)
        return std::numeric_limits<size_t>::max();
    const size_t length = (size_t(uint8_t(text[head + 1])) << 8) | uint8_t(text[head + 2]);
    return head + 3 + length + 2 + 1;
}

// Called by the remote for each command that no script answers. Nothing as result means the remote
// looks further for an answer, which is not the same as a refusal.
std::optional<RemoteSim::Reply> RadioPropBootSim::reply(const std::string& command)
{
    std::lock_guard lock(mutex_);
    if (command.rfind("ufwon", 0) == 0) {
        // Only the remote's own radio id turns the mode on.
        const std::string id = command.size() > 6 && command[5] == ' ' ? command.substr(6) : std::string();
        // A missing or unreadable id leaves the mode as it was. It is refused only when props
        // exist; otherwise the remote's own answer follows.
        if (!parseHex(id))
            return props_.empty() ? std::nullopt : std::optional(refused("Error 1"));
        updateMode_ = true;
        return std::nullopt;
    }
    // Dropping the connection too means that a new update has to connect again before step 3.
    if (command == "ufwoff") {
        updateMode_ = false;
        connected_ = 0;
        return std::nullopt;
    }
    // Without a prop the remote answers as before any was simulated: scripts or the plain reply.
    if (props_.empty())
        return std::nullopt;
    const size_t space = command.find(' ');
    const std::string verb = command.substr(0, space);
    const std::string args = space == std::string::npos ? std::string() : command.substr(space + 1);
    if (verb == "goff") {
        const auto parts = splitAt(args, ',');
        const auto uid = parseHex(parts[0]);
        BootProp* prop = uid ? find(uint32_t(*uid)) : nullptr;
        // A uid unknown here may belong to one of the remote's other simulated props, so the
        // command is passed on.
        if (!prop)
            return std::nullopt;
        prop->commands.push_back(command);
        // A prop that is off or restarting hears nothing, yet the command is already in its list,
        // so tests can count the attempts.
        if (prop->mode == Mode::Off || prop->mode == Mode::Restarting)
            return refused("Error 4");
        // "goff" with the uid alone switches the prop off; the second value is what asks for the
        // boot loader.
        if (parts.size() < 2) {
            prop->mode = Mode::Off;
            return ok();
        }
        // Compared as numbers, so letter case and "0x" make no difference. Any other value is
        // confirmed without changing the mode.
        if (parseHex(parts[1]) != parseHex(std::string(bootLoaderGuard)))
            return ok();
        ++prop->goffs;
        // The attempt is counted in goffs even when it is missed. With missedGoffs at 2, the third
        // command switches the prop.
        if (prop->mode == Mode::App && prop->missedGoffs > 0) {
            --prop->missedGoffs;
            return refused("Error 4");
        }
        prop->mode = Mode::Boot;
        return ok();
    }
    if (verb != "ufwcmd" && verb != "ufwhsr")
        return std::nullopt;
    if (!updateMode_)
        return refused("Error 1");
    if (verb == "ufwhsr") {
        if (!(model_ == RemoteModel::NewType && firmwareDate_ > 20241003))
            return refused("Error 1");
        // "<uid>,<offset>,<packet>": the packet may hold any byte, commas too.
        const size_t first = args.find(',');
        const size_t second = first == std::string::npos ? first : args.find(',', first + 1);
        if (second == std::string::npos)
            return refused("Error 5");
        const auto uid = parseHex(args.substr(0, first));
        BootProp* prop = uid ? find(uint32_t(*uid)) : nullptr;
        if (!prop || prop->mode != Mode::Boot)
            return refused("Error 4");
        // Everything after the second comma belongs to the packet, which is why these arguments
        // are not split at commas.
        const std::string bytes = args.substr(second + 1);
        // The raw bytes are replaced by their count to keep the list readable: 128 data bytes show
        // as "ufwhsr 1a2b,0x80,[133 bytes]", with the five bytes of head and sums included.
        prop->commands.push_back(bytes.empty() ? command
                                               : command.substr(0, space + 1 + second + 1) + "[" +
                                                     std::to_string(bytes.size()) + " bytes]");
        if (connected_ != prop->uid)
            return refused("Error 3");
        return packet(*prop, args.substr(first + 1, second - first - 1), bytes);
    }
    const auto parts = splitAt(args, ',');
    // The step number is decimal.
    if (parts[0].empty() || parts[0].size() > 3 ||
        !std::all_of(parts[0].begin(), parts[0].end(), [](char c) { return c >= '0' && c <= '9'; }))
        return refused("Error 1");
    // The check above lets through one to three digits only, so the conversion can neither throw
    // nor overflow.
    const unsigned number = unsigned(std::stoul(parts[0]));
    if (number == 0)
        return search();
    const auto uid = parts.size() > 1 ? parseHex(parts[1]) : std::nullopt;
    BootProp* prop = uid ? find(uint32_t(*uid)) : nullptr;
    // Outside the boot loader a prop does not hear boot commands, so neither the command list nor
    // any state changes.
    if (!prop || prop->mode != Mode::Boot)
        return refused("Error 4");
    prop->commands.push_back(command);
    return bootCommand(*prop, number, parts);
}

// A restarting prop counts down first and comes back in the search that finds its count at zero.
// With the default of 2, two searches miss it and the third finds it.
RemoteSim::Reply RadioPropBootSim::search()
{
    for (auto& prop : props_) {
        if (prop.mode != Mode::Restarting)
            continue;
        if (prop.restartCountdown > 0)
            --prop.restartCountdown;
        else
            prop.mode = Mode::Boot;
    }
    // The turn goes on from the prop found last.
    size_t first = 0;
    // If the last found uid is no longer there, the turn starts at the first prop. With three
    // props and the second found last, the order is third, first, second.
    for (size_t i = 0; i < props_.size(); ++i)
        if (props_[i].uid == lastFound_)
            first = i + 1;
    for (size_t i = 0; i < props_.size(); ++i) {
        BootProp& prop = props_[(first + i) % props_.size()];
        if (prop.mode == Mode::Boot) {
            lastFound_ = prop.uid;
            return word("0x" + hex(prop.uid));
        }
    }
    return refused("Error 4");
}

// Steps 1 and 2 work without a connection; every later step must follow a connect to the same
// prop. The caller has checked that the prop is in its boot loader.
RemoteSim::Reply RadioPropBootSim::bootCommand(BootProp& prop, unsigned step, const std::vector<std::string>& args)
{
    if (step == 1) {
        connected_ = prop.uid;
        // A new connection forgets an earlier erase and test: the erase must be repeated, and step
        // 6 gives the capability word again.
        prop.erased = false;
        prop.tested = false;
        return ok();
    }
    if (step == 2) {
        const auto how = args.size() > 2 ? parseHex(args[2]) : std::nullopt;
        if (!how)
            return refused("Error 5");
        if (connected_ == prop.uid)
            connected_ = 0;
        if (*how != 0) {
            prop.mode = Mode::Off;
        } else if (prop.restartPending) {
            // The boot updater puts the new boot loader in place; no application is left.
            prop.restartPending = false;
            // With no searches to miss, the prop is back in its boot loader at once.
            prop.mode = prop.restartSearches > 0 ? Mode::Restarting : Mode::Boot;
            prop.restartCountdown = prop.restartSearches;
            ++prop.restarts;
            // Zero means no new version was given, so the old one stays.
            if (prop.updatedBootloader)
                prop.bootloader = prop.updatedBootloader;
            prop.image.clear();
            prop.written.clear();
            prop.announcedSize = 0;
            prop.started = prop.saved = prop.tested = prop.appValid = false;
        } else if (prop.appValid) {
            // If none of the branches applies, the prop holds no valid application and stays in
            // its boot loader, still answering "OK".
            prop.mode = Mode::App;
        }
        return ok();
    }
    if (connected_ != prop.uid)
        return refused("Error 3");
    switch (step) {
    case 3: {
        // A value set by the test wins over the CPU list, in either direction.
        const bool needsErase =
            prop.needsErase.value_or(std::find(std::begin(erasingCpus), std::end(erasingCpus), prop.cpuId) != std::end(erasingCpus));
        if (needsErase && !prop.erased)
            return refused("Error 2");
        // Past the erase check the old image and application are gone, even if the announced size
        // is then refused.
        prop.image.clear();
        prop.written.clear();
        prop.announcedSize = 0;
        prop.saved = prop.tested = prop.restartPending = prop.appValid = false;
        if (args.size() > 2) {
            const auto size = parseHex(args[2]);
            if (!(prop.capability & hsrCapability) || !size || *size == 0 || *size > 0x1000000)
                return refused("Error 2");
            prop.announcedSize = size_t(*size);
            // Bytes that never come read as 0xff, while the written flags keep them apart from
            // real 0xff data.
            prop.image.assign(prop.announcedSize, '\xff');
            prop.written.assign(prop.announcedSize, false);
        } else if (prop.bootloader >= packetsOnlyBootloader) {
            return refused("Error 2");
        }
        prop.started = true;
        return ok();
    }
    case 4:
        return word("0x" + hex(prop.appAddress));
    case 5:
        prop.tested = true;
        // A given test result wins over the image's state, so a test can make a whole image fail
        // or a partial one pass.
        prop.testWord = !prop.testResult.empty() ? prop.testResult : wholeImage(prop) ? "0x90" : "0x95";
        prop.appValid = prop.testWord == "0x90";
        // The restart is only marked here and happens in step 2. It needs an exact match with the
        // boot updater, so any other image that passes starts as an application.
        prop.restartPending = prop.appValid && !prop.bootUpdater.empty() && prop.image == prop.bootUpdater;
        return ok();
    case 6:
        // One step serves two questions: before a test it gives the capability word, afterwards
        // the test's result, until a connect or a new write start resets it.
        return word(prop.tested ? prop.testWord : "0x" + hex(prop.capability));
    case 7: {
        const auto value = args.size() > 2 ? parseHex(args[2]) : std::nullopt;
        if (!value || *value != slaveEraseValue) {
            ++prop.refusedErases;
            return refused("Error 2");
        }
        ++prop.erases;
        prop.erased = true;
        // The application is lost with the erase, so a prop sent away now stays in its boot
        // loader.
        prop.appValid = false;
        prop.image.clear();
        prop.written.clear();
        return ok();
    }
    case 8:
        return writeLine(prop, args);
    case 9:
        return word("0x" + hex(prop.cpuId));
    case 10:
        return word("0x" + hex(prop.bootloader));
    case 12:
        if (!(model_ == RemoteModel::NewType && firmwareDate_ > 20241003))
            return refused("Error 1");
        // The status describes the packet transfer; a line transfer, which announces no size, is
        // refused.
        if (!prop.started || prop.announcedSize == 0)
            return refused("Error 2");
        if (prop.busyStatuses > 0) {
            --prop.busyStatuses;
            return word("80000000,0,0");
        }
        return word(status(prop));
    default:
        return refused("Error 1");
    }
}

RemoteSim::Reply RadioPropBootSim::writeLine(BootProp& prop, const std::vector<std::string>& args)
{
    // An announced size marks a packet transfer, which does not mix with lines.
    if (!prop.started || prop.announcedSize > 0)
        return refused("Error 2");
    const auto address = args.size() > 3 ? parseHex(args[2]) : std::nullopt;
    if (!address || args.size() != 4 || !isBase64Line(args[3]))
        return refused("Error 5");
    // The first test keeps the subtraction from wrapping below zero; the second bounds how far the
    // image may grow. Address 0x08004010 with the application at 0x08004000 gives offset 0x10.
    if (*address < prop.appAddress || *address - prop.appAddress > 0x1000000)
        return refused("Error 6");
    const auto bytes = utils::decodeBase64ToUint8(args[3]);
    const size_t offset = size_t(*address - prop.appAddress);
    // A line beyond the end leaves a gap of 0xff bytes marked unwritten, which later makes the
    // test fail unless other lines fill it.
    if (prop.image.size() < offset + bytes.size()) {
        prop.image.resize(offset + bytes.size(), '\xff');
        prop.written.resize(offset + bytes.size(), false);
    }
    std::copy(bytes.begin(), bytes.end(), prop.image.begin() + long(offset));
    std::fill(prop.written.begin() + long(offset), prop.written.begin() + long(offset + bytes.size()), true);
    return ok();
}

RemoteSim::Reply RadioPropBootSim::packet(BootProp& prop, const std::string& offsetText, const std::string& bytes)
{
    // A plain "0" without data is the end mark, while "0x0" is the offset of the first packet.
    // Only this step sets saved, and after that further data packets are refused.
    if (offsetText == "0" && bytes.empty()) {
        // The end of the data: the prop keeps the image once it holds all of it.
        if (!prop.started || prop.announcedSize == 0 || heldEnd(prop) != prop.announcedSize ||
            std::find(prop.written.begin(), prop.written.end(), false) != prop.written.end())
            return refused("Error 3");
        prop.saved = true;
        return ok();
    }
    const auto offset = parseHex(offsetText);
    if (!offset || offsetText.rfind("0x", 0) != 0)
        return refused("Error 5");
    if (bytes.empty()) {
        prop.packets.push_back({*offset, 0, false});
        return ok();
    }
    const auto data = unpack(bytes);
    if (!data) {
        ++prop.badPackets;
        return refused("Error 5");
    }
    if (data->size() > maxPacket(prop))
        return refused("Error 5");
    if (!prop.started || prop.announcedSize == 0 || prop.saved)
        return refused("Error 2");
    // Compared without the sum, which a far offset would wrap.
    if (*offset > prop.announcedSize || data->size() > prop.announcedSize - *offset)
        return refused("Error 6");
    // The loss is confirmed like a success, so the sender learns of it only from a later warning
    // or the status. Erasing the offset lets the repeated packet through.
    if (prop.lostPackets.erase(*offset) > 0) {
        prop.packets.push_back({*offset, data->size(), false});
        return ok();
    }
    // Has to be worked out before the flags are filled, because the packet itself moves the held
    // end. A repeat that fills an earlier hole starts below that end and gets no warning.
    const bool gap = *offset > heldEnd(prop);
    std::copy(data->begin(), data->end(), prop.image.begin() + long(*offset));
    std::fill(prop.written.begin() + long(*offset), prop.written.begin() + long(*offset + data->size()), true);
    prop.packets.push_back({*offset, data->size(), true});
    // Kept, but the boot loader notices what is missing before it.
    return gap ? refused("Error 3") : ok();
}

// With 128-byte packets held at 0 and 256, the answer is "80000002,0,17f,80,ff": one hole, last
// held byte 0x17f, missing 0x80 to 0xff. Bytes missing at the very end are no hole; they show only
// as a last byte short of the announced size.
std::string RadioPropBootSim::status(BootProp& prop) const
{
    const size_t end = heldEnd(prop);
    if (prop.saved)
        return "1,0," + hex(prop.announcedSize - 1);
    if (end == 0)
        return "0";
    // The missing ranges before the last byte held, each no longer than one packet.
    std::vector<std::pair<size_t, size_t>> holes;
    const size_t limit = maxPacket(prop);
    for (size_t at = 0; at < end;) {
        if (prop.written[at]) {
            ++at;
            continue;
        }
        size_t last = at;
        // Cuts a long gap into packet-sized pieces with inclusive ends. With a limit of 128, 300
        // bytes missing from 128 give 128-255, 256-383 and 384-427.
        while (last + 1 < end && !prop.written[last + 1] && last + 1 - at < limit)
            ++last;
        holes.emplace_back(at, last);
        at = last + 1;
    }
    // The low byte is the number of holes plus one, held at 0xff. It is thus at least 1, which
    // sets it apart from the busy answer with zero there.
    const size_t code = std::min<size_t>(holes.size() + 1, 0xff);
    std::string text = hex(0x80000000u | code) + ",0," + hex(end - 1);
    for (const auto& [start, last] : holes)
        text += "," + hex(start) + "," + hex(last);
    return text;
}

} // namespace ks::sim
