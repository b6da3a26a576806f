/*
 * Plays a remote on a pseudo terminal: it takes command lines from a peer, builds one reply for
 * each and lets the peer send it with any planned fault. onLine() is the centre: it collects
 * binary blocks, records the command, then asks the boot loader, the scripts, the radio props, the
 * firmware, file and remote commands and the simulated props in turn until one answers. Restarts
 * replace the peer by a fresh one and keep the old one until destruction. Tests call the public
 * methods from their own threads while peers answer on others, so shared state sits behind one
 * mutex, which the reply builders expect to be held.
 */
#include "sim/RemoteSim.h"

#include "sim/RadioPropBootSim.h"

#include "utils/Base64.h"

#include <zlib.h>

#include "fw/Serial.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include <unistd.h>

namespace ks::sim {

namespace {

// The USB ids under which each kind of remote is listed. The new-type pair also serves for the
// separate port of its boot loader.
constexpr uint16_t remoteVendor = 0x04d8;
constexpr uint16_t remoteProduct = 0x00df;
constexpr uint16_t remoteProVendor = 0x04b4;
constexpr uint16_t remoteProProduct = 0x0102;
constexpr uint16_t newTypeVendor = 0x1669;
constexpr uint16_t newTypeProduct = 0x1026;

} // namespace

RemoteSim::RemoteSim() : radioProps_(std::make_unique<RadioPropBootSim>()), peer_(std::make_unique<PtyPeer>())
{
    // The handler is bound to its own peer because peer_ changes at a restart; onLine() has to
    // know which terminal a line came in on.
    peer_->onLine([this, peer = peer_.get()](const std::string& line) { return onLine(*peer, line); });
}

RemoteSim::~RemoteSim()
{
    {
        // Set under the lock so that a restart thread about to wait cannot miss it between its
        // check and the notification.
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    stopping_.notify_all();
    // Joined without holding the lock, which the thread needs to finish, and before the peers go,
    // because the thread works on them.
    if (restarter_.joinable())
        restarter_.join();
    std::string link;
    {
        std::lock_guard lock(mutex_);
        link = link_;
    }
    if (!link.empty()) {
        fw::serial::testing::removePort(link);
        std::error_code error;
        std::filesystem::remove_all(linkDir_, error);
    }
    // The peers' handlers call into this object, so they are destroyed here, while the other
    // members still exist.
    peer_.reset();
    bootPeer_.reset();
    retired_.clear();
}

void RemoteSim::watchCommands(std::function<void(const std::string& command)> watch)
{
    std::lock_guard lock(mutex_);
    watch_ = std::move(watch);
}

// The reference stays good across a restart, because a replaced peer is moved to retired_ and not
// destroyed. It then means the old terminal, however.
PtyPeer& RemoteSim::peer()
{
    std::lock_guard lock(mutex_);
    return *peer_;
}

// With a fixed link, the link's name is given, which stays the same when the terminal behind it
// changes.
std::string RemoteSim::path() const
{
    std::lock_guard lock(mutex_);
    return link_.empty() ? peer_->path() : link_;
}

void RemoteSim::listPort()
{
    // The values are copied out first because peer() takes the same lock; calling it inside the
    // block would lock twice.
    std::string link;
    std::string serial;
    uint16_t vendor = 0, product = 0;
    {
        std::lock_guard lock(mutex_);
        link = link_;
        serial = usbSerial_;
        vendor = vendorId_;
        product = productId_;
    }
    if (link.empty())
        peer().listAs(vendor, product, serial);
    else
        fw::serial::testing::addPort(link, vendor, product, serial, "simulated device");
}

void RemoteSim::setUsbSerial(std::string serial)
{
    std::lock_guard lock(mutex_);
    usbSerial_ = std::move(serial);
}

void RemoteSim::plugIn()
{
    plugInAs(remoteVendor, remoteProduct);
}

void RemoteSim::plugInPro()
{
    plugInAs(remoteProVendor, remoteProProduct);
}

void RemoteSim::plugInNewType()
{
    plugInAs(newTypeVendor, newTypeProduct);
}

void RemoteSim::plugInAs(uint16_t vendor, uint16_t product)
{
    {
        std::lock_guard lock(mutex_);
        vendorId_ = vendor;
        productId_ = product;
    }
    listPort();
}

// Both ends have to go when a new-type remote is in its boot loader, since it then has a port of
// its own. The flag lets plugInAgain() bring back the boot loader rather than the application.
void RemoteSim::unplug()
{
    std::string link;
    PtyPeer* boot = nullptr;
    {
        std::lock_guard lock(mutex_);
        link = link_;
        if (inBoot_ && bootKind_ == BootLoader::NewType && bootPeer_) {
            boot = bootPeer_.get();
            unpluggedInBoot_ = true;
        }
    }
    if (!link.empty())
        fw::serial::testing::removePort(link);
    PtyPeer& current = peer();
    current.planFault(PtyPeer::Fault::Vanish, 1);
    current.vanish();
    if (boot) {
        boot->planFault(PtyPeer::Fault::Vanish, 1);
        boot->vanish();
    }
}

void RemoteSim::plugInAgain()
{
    bool boot = false;
    {
        std::lock_guard lock(mutex_);
        // Read and cleared in one step, so the next replug is an ordinary restart unless the
        // remote is unplugged in its boot loader again.
        boot = std::exchange(unpluggedInBoot_, false);
    }
    if (boot)
        startBootPeer();
    else
        restart();
}

void RemoteSim::useFixedLink(std::chrono::milliseconds restartGap)
{
    // mkdtemp writes the real name over the X characters in place, so the text must be a writable
    // buffer of its own. If it fails, the simulation carries on without a link.
    std::string dir = (std::filesystem::temp_directory_path() / "ks-remote-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return;
    const std::string link = dir + "/ttyZIV0";
    std::error_code error;
    // Made before the lock is taken, because peer() locks too.
    std::filesystem::create_symlink(peer().path(), link, error);
    std::lock_guard lock(mutex_);
    linkDir_ = dir;
    link_ = link;
    restartGap_ = restartGap;
}

int RemoteSim::restarts() const
{
    std::lock_guard lock(mutex_);
    return restarts_;
}

// Blocks for the whole gap. The order matters: the answer is read, the port leaves the list, the
// terminal goes, and only after the gap does a new one appear and get listed. The old pointer
// stays usable because startFreshPeer() keeps the old peer alive.
void RemoteSim::restart()
{
    PtyPeer* old = nullptr;
    std::string link;
    std::chrono::milliseconds gap{};
    {
        std::lock_guard lock(mutex_);
        old = peer_.get();
        link = link_;
        gap = restartGap_;
    }
    // The answer that announced the restart goes out, and reaches the application, first.
    old->waitForOutputRead(std::chrono::seconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fw::serial::testing::removePort(link);
    old->vanish();
    std::this_thread::sleep_for(gap);
    startFreshPeer();
    listPort();
}

void RemoteSim::replugUnderSameName()
{
    // The new terminal is in place behind the link before the old one vanishes, so the name does
    // not go missing in between.
    startFreshPeer()->vanish();
}

// Gives back the peer it replaced, which the caller may still need to make vanish. It does not
// list the new port; restart() does that itself.
PtyPeer* RemoteSim::startFreshPeer()
{
    std::string link;
    {
        std::lock_guard lock(mutex_);
        link = link_;
    }
    auto fresh = std::make_unique<PtyPeer>();
    fresh->onLine([this, peer = fresh.get()](const std::string& line) { return onLine(*peer, line); });
    // The link moves in one step: whoever opens it gets the old or the new terminal.
    const std::string next = link + ".next";
    std::error_code error;
    std::filesystem::remove(next, error);
    std::filesystem::create_symlink(fresh->path(), next, error);
    std::filesystem::rename(next, link, error);
    std::lock_guard lock(mutex_);
    PtyPeer* old = peer_.get();
    // Kept rather than destroyed, as callers may hold a pointer to it and its own handler may
    // still be running.
    retired_.push_back(std::move(peer_));
    peer_ = std::move(fresh);
    ++restarts_;
    // A fresh start: echo on, nothing locked, out of the boot loader.
    echoOff_ = false;
    fileLock_.clear();
    inBoot_ = false;
    return old;
}

void RemoteSim::setBootLoader(BootLoader kind, std::chrono::milliseconds restartGap)
{
    std::lock_guard lock(mutex_);
    bootKind_ = kind;
    bootGap_ = restartGap;
}

// The classic boot loader answers on the same terminal as the application, so only the state and
// the line splitting change.
void RemoteSim::startInBootLoader()
{
    {
        std::lock_guard lock(mutex_);
        bootKind_ = BootLoader::Classic;
        inBoot_ = true;
        bootLines_.clear();
    }
    peer().splitAtCarriageReturn(true);
}

PtyPeer* RemoteSim::bootPeer()
{
    std::lock_guard lock(mutex_);
    return bootPeer_.get();
}

// Runs on the restart thread. The gap is waited on the condition variable, so that the destructor
// can end it early; in that case no boot loader port appears.
void RemoteSim::restartInBootLoader()
{
    PtyPeer* old = nullptr;
    {
        std::unique_lock lock(mutex_);
        old = peer_.get();
        if (stopping_.wait_for(lock, bootGap_, [this] { return closing_; }))
            return;
    }
    old->vanish();
    startBootPeer();
}

void RemoteSim::startBootPeer()
{
    auto boot = std::make_unique<PtyPeer>();
    boot->splitAtCarriageReturn(true);
    boot->onLine([this, peer = boot.get()](const std::string& line) { return onLine(*peer, line); });
    // Taken before the move below, since the unique pointer is empty afterwards and the listing
    // happens outside the lock.
    PtyPeer* listed = boot.get();
    {
        std::lock_guard lock(mutex_);
        // A second entry into the boot loader, for example after a replug, retires the earlier
        // port instead of destroying it.
        if (bootPeer_)
            retired_.push_back(std::move(bootPeer_));
        bootPeer_ = std::move(boot);
    }
    listed->listAs(newTypeVendor, newTypeProduct);
}

// Called with the lock held. Echo and final line are emptied, so the answer is only the lines set
// here. Anything that is not a known word is taken as a line of the image, stored and confirmed
// with "OK".
RemoteSim::Reply RemoteSim::lineBootReply(const std::string& command)
{
    Reply reply;
    reply.echo = "";
    reply.final = "";
    if (command == "minfo") {
        reply.lines = {"BO"};
    } else if (command == "v" && bootKind_ == BootLoader::NewType) {
        // Only the new type knows "v"; sent to the classic kind, it is stored as an image line
        // like any other text.
        reply.lines = {"KSCTRL boot"};
    } else if (command == (bootKind_ == BootLoader::NewType ? "r" : "=r")) {
        // The restart word gets no answer. The classic kind also goes back to the application's
        // line splitting, as both share one terminal.
        leaveBootLoader();
        reply.silent = true;
        if (bootKind_ == BootLoader::Classic)
            peer_->splitAtCarriageReturn(false);
    } else {
        bootLines_.push_back(command);
        reply.lines = {"OK"};
    }
    return reply;
}

void RemoteSim::setBootCheck(const std::string& code)
{
    std::lock_guard lock(mutex_);
    bootCheck_ = code;
}

void RemoteSim::refuseBootOpens(int count)
{
    std::lock_guard lock(mutex_);
    refusedOpens_ = count;
}

std::vector<std::string> RemoteSim::bootLines() const
{
    std::lock_guard lock(mutex_);
    return bootLines_;
}

bool RemoteSim::inBootLoader() const
{
    std::lock_guard lock(mutex_);
    return inBoot_;
}

void RemoteSim::setImageDate(const std::string& date)
{
    std::lock_guard lock(mutex_);
    imageDate_ = date;
}

// Called with the lock held. The new date shows up only if at least one image line came and both
// an image date and a state are set; leaving without an upload keeps the old firmware.
void RemoteSim::leaveBootLoader()
{
    inBoot_ = false;
    if (!imageDate_.empty() && !bootLines_.empty() && state_)
        state_->date = imageDate_;
}

void RemoteSim::setApplyRemovesImage(bool removeImage)
{
    std::lock_guard lock(mutex_);
    applyRemoves_ = removeImage;
}

std::string RemoteSim::appliedImage() const
{
    std::lock_guard lock(mutex_);
    return appliedImage_;
}

// Called with the lock held. It handles the way into the boot loader and the applying of a stored
// image at any time, and the boot loader's own words once inside.
std::optional<RemoteSim::Reply> RemoteSim::firmwareReply(const std::string& command)
{
    Reply reply;
    if (command.rfind("rst2boot ", 0) == 0) {
        inBoot_ = true;
        bootClosed_ = false;
        // Each entry starts with an empty upload, so bootLines() shows the latest one only.
        bootLines_.clear();
        if (bootKind_ == BootLoader::Nordic)
            return reply;
        // The boot loaders of the RQ remotes say nothing to it.
        reply.silent = true;
        if (bootKind_ == BootLoader::Classic)
            peer_->splitAtCarriageReturn(true);
        else if (!restarter_.joinable())
            restarter_ = std::thread([this] { restartInBootLoader(); });
        return reply;
    }
    if (command.rfind("pufw ", 0) == 0) {
        const std::string name = command.substr(5);
        // An unknown file ends in an error before anything is noted, so appliedImage() keeps the
        // earlier name.
        auto stored = files_.find(name);
        if (stored == files_.end()) {
            reply.final = "CMD>Error 2";
            return reply;
        }
        // Read before the file may be erased below. The three progress lines stand at one, two and
        // three quarters: a size of 1000 gives 250, 500 and 750.
        const size_t size = stored->second.data.size();
        for (size_t part = 1; part <= 3; ++part)
            reply.lines.push_back("UFW>T:" + std::to_string(size) + ";W:" + std::to_string(size * part / 4));
        appliedImage_ = name;
        if (applyRemoves_)
            files_.erase(stored);
        // Without a fixed link the image is noted but no restart follows. With one, restart()
        // waits until this answer has been read before it takes the port away.
        if (!link_.empty() && !restarter_.joinable())
            restarter_ = std::thread([this] { restart(); });
        return reply;
    }
    if (!inBoot_)
        return std::nullopt;
    if (bootKind_ != BootLoader::Nordic)
        return lineBootReply(command);
    if (command == "=s") {
        // "=s" has two meanings. Before "=t" it opens the upload, and may be refused the set
        // number of times; after "=t" it reports the check code set by the test.
        if (!bootClosed_ && refusedOpens_ > 0) {
            --refusedOpens_;
            reply.final = "CMD>Error 1";
            return reply;
        }
        reply.lines = {bootClosed_ ? bootCheck_ : "9000"};
        return reply;
    }
    if (command == "=t") {
        bootClosed_ = true;
        return reply;
    }
    if (command == "=r") {
        leaveBootLoader();
        return reply;
    }
    // Lines with a colon are the image data of this kind. Other text falls through to the later
    // answerers, so this boot loader, unlike the other two, does not hide the application's
    // commands.
    if (command.find(':') != std::string::npos) {
        bootLines_.push_back(command);
        return reply;
    }
    return std::nullopt;
}

void RemoteSim::script(const std::string& command, const Reply& reply)
{
    std::lock_guard lock(mutex_);
    // Replaces an earlier standing reply. It stays in force for every repeat, but replies queued
    // with scriptOnce() go first.
    standing_[command] = reply;
}

void RemoteSim::scriptOnce(const std::string& command, const Reply& reply)
{
    std::lock_guard lock(mutex_);
    // Several replies for one command queue up and are used in the order they were added, one for
    // each time it arrives.
    once_[command].push_back(reply);
}

void RemoteSim::silence(const std::string& command)
{
    Reply reply;
    reply.silent = true;
    script(command, reply);
}

std::vector<std::string> RemoteSim::commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<std::chrono::steady_clock::time_point> RemoteSim::commandTimes() const
{
    std::lock_guard lock(mutex_);
    // Runs parallel to commands(): entry n is the arrival time of command n, as both are added and
    // cleared together.
    return times_;
}

int RemoteSim::countCommands(const std::string& command) const
{
    std::lock_guard lock(mutex_);
    return int(std::count(commands_.begin(), commands_.end(), command));
}

void RemoteSim::clearCommands()
{
    std::lock_guard lock(mutex_);
    commands_.clear();
    times_.clear();
}

// Puts the reply together in the order before, echo, lines, final, each with the reply's line end.
// An unset echo repeats the command, while an empty one leaves the echo line out.
std::string RemoteSim::text(const std::string& command, const Reply& reply)
{
    if (reply.silent)
        return {};
    std::string out;
    for (const auto& line : reply.before)
        out += line + reply.lineEnd;
    const std::string echo = reply.echo.value_or(command);
    if (!echo.empty())
        out += echo + reply.lineEnd;
    for (const auto& line : reply.lines)
        out += line + reply.lineEnd;
    if (!reply.final.empty())
        out += reply.final + reply.lineEnd;
    return out;
}

namespace {

// Bytes of a "hswr <address>,O<offset>,<frame>" command with its line feed; the text's own size
// when it is no raw block; max while the frame's head has not all arrived.
size_t rawBlockLength(const std::string& text)
{
    if (text.rfind("ufwhsr ", 0) == 0)
        return RadioPropBootSim::packetCommandLength(text);
    if (text.rfind("hswr ", 0) != 0)
        return text.size();
    const size_t mark = text.find(',');
    if (mark == std::string::npos || mark + 1 >= text.size() || text[mark + 1] != 'O')
        return text.size();
    const size_t comma = text.find(',', mark + 2);
    if (comma == std::string::npos)
        return text.size();
    const size_t head = comma + 1;
    // Asks for more until the mark and both length bytes are there. A block may hold a line feed
    // inside those bytes and so arrive in pieces.
    if (text.size() < head + 3)
        return std::numeric_limits<size_t>::max();
    if (static_cast<uint8_t>(text[head]) != 0x7f)
        return text.size();
    const size_t length = (size_t(uint8_t(text[head + 1])) << 8) | uint8_t(text[head + 2]);
    // In "hswr 5,O0," the frame starts at 10, so 4 payload bytes give 10 + 3 + 4 + 2 + 1 = 20:
    // head, payload, two sums and the line feed.
    return head + 3 + length + 2 + 1;
}

// The capital "O" marks a raw frame. The small "o" carries hexadecimal text, which cannot contain
// a line feed and is handled as an ordinary line.
bool isRawBlock(const std::string& text)
{
    if (RadioPropBootSim::isPacketCommand(text))
        return true;
    const size_t comma = text.find(',');
    return text.rfind("hswr ", 0) == 0 && comma != std::string::npos && comma + 1 < text.size() &&
           text[comma + 1] == 'O';
}

} // namespace

// Runs on the thread of the peer that got the line and returns what goes out on that peer. An
// empty result sends nothing.
std::string RemoteSim::onLine(PtyPeer& peer, const std::string& line)
{
    std::string command;
    bool rawBlock = false;
    // Frame bytes may equal a line feed, which splits one block over several calls. While a block
    // is pending, every line is added to it, even if it looks like a command.
    if (!binaryPending_.empty() || isRawBlock(line)) {
        rawBlock = true;
        binaryPending_ += line;
        const size_t need = rawBlockLength(binaryPending_);
        if (binaryPending_.size() < need)
            return {};
        // Exactly the block's own line feed is cut off. Stripping all line ends, as for text,
        // could eat the last sum byte when that is 0x0a or 0x0d.
        command = binaryPending_.substr(0, need - 1);
        binaryPending_.clear();
    } else {
        command = line;
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
            command.pop_back();
    }
    // Copied and called without the lock, so that the watcher may use this object's methods
    // without a deadlock.
    std::function<void(const std::string&)> watch;
    {
        std::lock_guard lock(mutex_);
        watch = watch_;
    }
    if (watch)
        watch(command);
    const PtyPeer::Fault planned = peer.nextStep();
    Reply reply;
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(command);
        times_.push_back(std::chrono::steady_clock::now());
        // The command is on record, but nothing acts on it: a remote that vanishes here leaves its
        // state unchanged.
        if (planned == PtyPeer::Fault::Vanish)
            return {};
        if (inBoot_ && bootKind_ == BootLoader::NewType && &peer != bootPeer_.get()) {
            // Restarting into its boot loader: the old port answers nothing more.
            reply.silent = true;
        } else if (inBoot_ && bootKind_ != BootLoader::Nordic) {
            // The boot loader knows no scripts: the application's answers are not running.
            reply = lineBootReply(command);
        } else if (auto once = once_.find(command); once != once_.end() && !once->second.empty()) {
            // Scripts come before the simulated behaviour, so a scripted command changes no
            // simulated state apart from the live player.
            reply = once->second.front();
            once->second.pop_front();
        } else if (auto standing = standing_.find(command); standing != standing_.end()) {
            reply = standing->second;
        } else if (auto relayed = radioProps_->reply(command)) {
            reply = *relayed;
        } else if (auto boot = firmwareReply(command)) {
            reply = *boot;
        } else if (auto stored = fileReply(command)) {
            reply = *stored;
        } else if (auto own = remoteReply(command)) {
            reply = *own;
        } else if (auto answer = propReply(command)) {
            reply = *answer;
        }
        // Only a command that was answered and not refused moves the live player. One answered by
        // a script counts as well.
        if (!inBoot_ && !reply.silent && (reply.final.empty() || reply.final == "CMD>OK"))
            playLive(command);
    }
    {
        std::lock_guard lock(mutex_);
        // "mecho 0" is still echoed; its own answer is the last with echo.
        if (echoOff_ && command != "mecho 0" && !reply.echo)
            reply.echo = "";
    }
    // A raw block is echoed up to its frame only.
    if (rawBlock && !reply.echo)
        reply.echo = command.substr(0, command.find(',', command.find(',') + 2));
    std::string out;
    peer.answer(out, text(command, reply), planned);
    return out;
}

// Called with the lock held. A command to everyone sets the common state and drops the single
// ones, so all targets follow it again; a command to one target only adds an exception.
void RemoteSim::playLive(const std::string& command)
{
    const size_t space = command.find(' ');
    const std::string verb = command.substr(0, space);
    bool running = false;
    if (verb == "lprog" || verb == "lrand" || verb == "leach")
        running = true;
    else if (verb != "lstop")
        return;
    const std::string args = space == std::string::npos ? std::string() : command.substr(space + 1);
    const std::string target = args.substr(0, args.find(','));
    // A mode "G" remote's group is its mask, sent in decimal.
    const std::string group = state_ ? std::to_string(std::strtoul(state_->mask.c_str(), nullptr, 16)) : "0";
    if (target == "0" || target == group || target.empty()) {
        liveRunning_ = running;
        liveTargets_.clear();
    } else {
        liveTargets_[target] = running;
    }
}

bool RemoteSim::livePlayerRunning() const
{
    std::lock_guard lock(mutex_);
    return liveRunning_;
}

bool RemoteSim::livePlayerRunning(const std::string& target) const
{
    std::lock_guard lock(mutex_);
    // A target that had no command of its own since the last one to everyone follows the common
    // state.
    const auto own = liveTargets_.find(target);
    return own != liveTargets_.end() ? own->second : liveRunning_;
}

RadioPropBootSim& RemoteSim::radioProps()
{
    return *radioProps_;
}

void RemoteSim::addProp(const Prop& prop)
{
    std::lock_guard lock(mutex_);
    props_.push_back(prop);
}

// The edit runs under the lock, so it must not call this object's methods, and the reference must
// not outlive it, since the props sit in a container that can move them.
bool RemoteSim::editProp(const std::string& address, const std::function<void(Prop&)>& edit)
{
    std::lock_guard lock(mutex_);
    Prop* prop = findProp(address);
    if (prop)
        edit(*prop);
    return prop != nullptr;
}

void RemoteSim::removeProp(const std::string& address)
{
    std::lock_guard lock(mutex_);
    std::erase_if(props_, [&](const Prop& prop) { return prop.address == address; });
}

std::optional<RemoteSim::Prop> RemoteSim::prop(const std::string& address) const
{
    std::lock_guard lock(mutex_);
    for (const auto& prop : props_)
        if (prop.address == address)
            return prop;
    return std::nullopt;
}

void RemoteSim::setMasterLine(const std::string& line)
{
    std::lock_guard lock(mutex_);
    masterLine_ = line;
}

void RemoteSim::setState(const State& state)
{
    std::lock_guard lock(mutex_);
    state_ = state;
}

void RemoteSim::editState(const std::function<void(State&)>& edit)
{
    // Does nothing when no state was set: the simulation then answers as a remote without details.
    std::lock_guard lock(mutex_);
    if (state_)
        edit(*state_);
}

std::map<std::string, RemoteSim::StoredFile> RemoteSim::files() const
{
    std::lock_guard lock(mutex_);
    return files_;
}

void RemoteSim::putFile(const std::string& name, const std::string& data)
{
    std::lock_guard lock(mutex_);
    // Leaves the block list empty, which tells a file placed by a test from one uploaded in
    // pieces.
    files_[name] = {data, {}};
}

std::map<int, std::string> RemoteSim::bankLinks() const
{
    std::lock_guard lock(mutex_);
    return bankLinks_;
}

std::string RemoteSim::fileLock() const
{
    std::lock_guard lock(mutex_);
    return fileLock_;
}

// Called with the lock held. Answers the echo switch and the commands for stored files, their
// links to banks and the file lock; the fields a command needs are cut from its text here.
std::optional<RemoteSim::Reply> RemoteSim::fileReply(const std::string& command)
{
    Reply reply;
    // Gives the text after the verb, or nothing when the command starts differently. The verbs are
    // passed with their trailing space, so one cannot match as the beginning of a longer one.
    auto argument = [&](const char* verb) -> std::optional<std::string> {
        const std::string head = verb;
        if (command.rfind(head, 0) != 0)
            return std::nullopt;
        return command.substr(head.size());
    };
    if (command == "mecho 0" || command == "mecho 1") {
        echoOff_ = command == "mecho 0";
        return reply;
    }
    if (command == "pflist") {
        for (const auto& [name, file] : files_)
            reply.lines.push_back("LST>F:" + name + ";S:" + std::to_string(file.data.size()));
        return reply;
    }
    if (command == "pslist") {
        for (const auto& [bank, name] : bankLinks_)
            reply.lines.push_back("LST>F:" + name + ";ID:" + std::to_string(bank));
        return reply;
    }
    if (command == "pfmt") {
        files_.clear();
        bankLinks_.clear();
        return reply;
    }
    if (command == "pulck") {
        fileLock_.clear();
        return reply;
    }
    if (auto kind = argument("plck ")) {
        fileLock_ = *kind;
        return reply;
    }
    if (auto name = argument("pfrem ")) {
        if (files_.erase(*name) == 0)
            reply.final = "CMD>Error 2";
        // Links to the name are removed even when no such file exists, so that no bank points to a
        // file that is gone.
        std::erase_if(bankLinks_, [&](const auto& link) { return link.second == *name; });
        return reply;
    }
    if (auto args = argument("psset ")) {
        const size_t comma = args->find(',');
        const int bank = std::atoi(args->c_str());
        // Without a comma the command unlinks the bank. With one, the file must exist and the bank
        // be 1 to 4, or the links stay as they are.
        if (comma == std::string::npos) {
            bankLinks_.erase(bank);
            return reply;
        }
        const std::string name = args->substr(comma + 1);
        if (!files_.count(name) || bank < 1 || bank > 4)
            reply.final = "CMD>Error 2";
        else
            bankLinks_[bank] = name;
        return reply;
    }
    if (auto args = argument("pfwr ")) {
        std::vector<std::string> fields;
        size_t start = 0;
        // Takes name, index, total and checksum; the rest after the fourth comma is the Base64
        // data. Fewer than four commas are refused.
        for (int i = 0; i < 4; ++i) {
            const size_t comma = args->find(',', start);
            if (comma == std::string::npos)
                break;
            fields.push_back(args->substr(start, comma - start));
            start = comma + 1;
        }
        if (fields.size() != 4) {
            reply.final = "CMD>Error 1";
            return reply;
        }
        const std::vector<uint8_t> bytes = utils::decodeBase64ToUint8(args->substr(start));
        const std::string piece(bytes.begin(), bytes.end());
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(piece.data()),
                                static_cast<uInt>(piece.size()));
        const size_t index = std::strtoull(fields[1].c_str(), nullptr, 10);
        const size_t total = std::strtoull(fields[2].c_str(), nullptr, 10);
        // The checksum is compared as decimal text of the decoded bytes. All checks come before
        // files_ is touched, so a bad block neither creates nor alters a file.
        if (std::to_string(static_cast<uint32_t>(crc)) != fields[3] || index >= total || piece.size() > 672) {
            reply.final = "CMD>Error 3";
            return reply;
        }
        StoredFile& file = files_[fields[0]];
        // Block 0 starts the file afresh, so uploading again under the same name leaves nothing of
        // the old content.
        if (index == 0)
            file = {};
        file.blocks.resize(total);
        // Each block has its fixed place: index 2 with 100 bytes starts at 1344 and makes the file
        // 1444 bytes long. Skipped blocks read as zero bytes until they arrive.
        if (file.data.size() < index * 672 + piece.size())
            file.data.resize(index * 672 + piece.size());
        file.data.replace(index * 672, piece.size(), piece);
        file.blocks[index] = true;
        return reply;
    }
    return std::nullopt;
}

std::optional<RemoteSim::State> RemoteSim::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

// Called with the lock held. Answers from the state a test has set, and without one leaves the
// command to the next answerer. Pairing and update commands change the reported state word, so a
// later "minfo" shows it.
std::optional<RemoteSim::Reply> RemoteSim::remoteReply(const std::string& command)
{
    if (!state_)
        return std::nullopt;
    State& s = *state_;
    Reply reply;
    if (command == "minfo") {
        reply.lines = {"INF>HW:" + s.hardware + ";DT:" + s.date + ";NS:" + std::to_string(s.groupSize) +
                       ";M:" + s.mode + ";SB:" + s.mask + ";ST:" + s.state + ";VC:" + s.voltage +
                       ";RF:" + std::to_string(s.frequency)};
        return reply;
    }
    if (command == "pinfo") {
        reply.lines = {"INF>BDT:" + s.buildDate + ";VF:" + s.verified};
        return reply;
    }
    if (command == "pvfw") {
        s.verified = "1";
        return reply;
    }
    if (command.rfind("mset rfreq,", 0) == 0) {
        // The number begins after the 11 characters of "mset rfreq,".
        s.frequency = std::atoi(command.c_str() + 11);
        return reply;
    }
    if (command.rfind("gadd ", 0) == 0) {
        s.state = "pair";
        return reply;
    }
    // The radio props have already noted this command and returned nothing, which is how it gets
    // here for the state word.
    if (command.rfind("ufwon ", 0) == 0) {
        s.state = "upfw";
        return reply;
    }
    if (command == "gstop" || command == "ufwoff") {
        s.state = "idle";
        return reply;
    }
    return std::nullopt;
}

// The caller holds the lock. With two props at one address, the first one added is found.
RemoteSim::Prop* RemoteSim::findProp(const std::string& address)
{
    for (auto& prop : props_)
        if (prop.address == address)
            return &prop;
    return nullptr;
}

namespace {

RemoteSim::Reply okWith(std::vector<std::string> lines)
{
    RemoteSim::Reply reply;
    reply.lines = std::move(lines);
    return reply;
}

RemoteSim::Reply refused(const std::string& error)
{
    RemoteSim::Reply reply;
    reply.final = "CMD>" + error;
    return reply;
}

} // namespace

namespace {
// Declared ahead because propReply() uses it before its definition further down. Reopening the
// unnamed namespace names the same function within this file.
RemoteSim::Reply withFault(std::deque<RemoteSim::Fault>& faults, RemoteSim::Reply reply);
} // namespace

// Called with the lock held, last of the answerers. It splits "<verb> <address>,<rest>", finds the
// prop and answers from its fields; nothing as result leaves the plain reply.
std::optional<RemoteSim::Reply> RemoteSim::propReply(const std::string& command)
{
    const size_t space = command.find(' ');
    const std::string verb = command.substr(0, space);
    // Without an address the whole list is given, the master's line first; with one, the prop's
    // own line further down.
    if (verb == "glist" && space == std::string::npos) {
        std::vector<std::string> lines;
        if (!masterLine_.empty())
            lines.push_back(masterLine_);
        for (const auto& prop : props_)
            lines.push_back(prop.listLine);
        return okWith(lines);
    }
    if (space == std::string::npos)
        return std::nullopt;
    const std::string args = command.substr(space + 1);
    const size_t comma = args.find(',');
    const std::string address = args.substr(0, comma);
    const std::string rest = comma == std::string::npos ? std::string() : args.substr(comma + 1);
    static const std::vector<std::string> propVerbs = {"glist", "gname",    "gid",      "ginfo",     "slist",
                                                       "gsfcfg", "dcmd",    "goff",     "hswr",      "ldson",
                                                       "ldsoff", "ldsclear", "ldswrite", "ldsupdate", "loprc",
                                                       "otarun", "otaget"};
    if (std::find(propVerbs.begin(), propVerbs.end(), verb) == propVerbs.end())
        return std::nullopt;
    Prop* prop = findProp(address);
    // Transfers to an address no prop has get the plain answer, as before props took them.
    const bool transfer = verb == "hswr" || verb == "loprc" || verb.rfind("lds", 0) == 0;
    if (!prop && transfer)
        return std::nullopt;
    // Ordinary commands to an unknown address fail like those to a prop out of range. Transfers
    // differ only for an unknown address: they have already left above.
    if (!prop || prop->outOfRange)
        return refused("Error 4");
    if (verb == "glist")
        return okWith({prop->listLine});
    if (verb == "gname") {
        // The comma decides between reading and setting: "gname <address>," with nothing after it
        // sets an empty name.
        if (comma == std::string::npos)
            return okWith({"UDN>NM:" + prop->name});
        prop->name = rest;
        return okWith({});
    }
    if (verb == "gid")
        return okWith({"SID>P:" + prop->productId});
    if (verb == "ginfo")
        return okWith({prop->infoLine});
    if (verb == "slist")
        return okWith(prop->slistLines);
    if (verb == "gsfcfg") {
        Reply reply;
        reply.final = "CFG>" + prop->legacyConfig;
        return reply;
    }
    if (verb == "dcmd")
        return deviceReply(*prop, rest);
    if (verb == "otarun") {
        // The space after the id makes it a whole-word match, so "12" does not match a file with
        // the id "123".
        const bool held = std::any_of(prop->looseFiles.begin(), prop->looseFiles.end(),
                                      [&](const std::string& line) { return line.rfind(rest + " ", 0) == 0; });
        std::string answer = held ? "0x0" : "0x1";
        // Queued answers win over what the prop really holds and are used up one at a time; then
        // the computed answer returns.
        if (!prop->otaRunAnswers.empty()) {
            answer = prop->otaRunAnswers.front();
            prop->otaRunAnswers.pop_front();
        }
        return okWith({"OTA>" + answer});
    }
    if (verb == "otaget") {
        std::string answer = "0x7064";
        if (!prop->otaGetAnswers.empty()) {
            answer = prop->otaGetAnswers.front();
            prop->otaGetAnswers.pop_front();
        }
        return withFault(prop->otaGetFaults, okWith({"OTA>" + answer}));
    }
    if (verb == "hswr")
        return hexWriteReply(*prop, rest);
    if (verb.rfind("lds", 0) == 0)
        return legacyReply(*prop, verb, rest);
    // Verbs from the list without a branch of their own, such as "goff" and "loprc", are confirmed
    // and change nothing.
    return okWith({});
}

namespace {

// Uses up one queued fault per reply and alters only the answer. Whatever the command did to the
// prop before this call stays done, so a sender that repeats it after a lost answer meets the
// changed state.
RemoteSim::Reply withFault(std::deque<RemoteSim::Fault>& faults, RemoteSim::Reply reply)
{
    if (faults.empty())
        return reply;
    const auto fault = faults.front();
    faults.pop_front();
    switch (fault) {
    case RemoteSim::Fault::Drop:
        reply.silent = true;
        break;
    case RemoteSim::Fault::Corrupt:
        // A damaged name turns a data line into noise.
        if (!reply.lines.empty())
            reply.lines[reply.lines.size() / 2][1] ^= 0x40;
        else
            reply.final = "CMD>\x7f";
        break;
    case RemoteSim::Fault::Stall:
        // The data lines go out but the closing line does not, so the reader is left waiting for
        // the end of the answer.
        reply.final.clear();
        break;
    }
    return reply;
}

} // namespace

namespace {

// Takes small letters only, so a block written with capital digits is refused.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The payload of a frame, or nothing when its head, length or sums do not match.
std::optional<std::string> unframe(const std::string& frame)
{
    if (frame.size() < 5 || uint8_t(frame[0]) != 0x7f)
        return std::nullopt;
    const size_t length = (size_t(uint8_t(frame[1])) << 8) | uint8_t(frame[2]);
    if (frame.size() != length + 5)
        return std::nullopt;
    // For the payload 01 02, sum1 ends at 03 and sum2 at 01 + 03 = 04, so the frame is 7f 00 02 01
    // 02 04 03. The second sum depends on the order of the bytes, so swapped bytes are noticed.
    uint8_t sum1 = 0, sum2 = 0;
    for (size_t i = 3; i < 3 + length; ++i) {
        sum1 = uint8_t(sum1 + uint8_t(frame[i]));
        sum2 = uint8_t(sum2 + sum1);
    }
    if (uint8_t(frame[3 + length]) != sum2 || uint8_t(frame[4 + length]) != sum1)
        return std::nullopt;
    return frame.substr(3, length);
}

// Counts the bytes held without a gap from the start. That is where a sender has to go on,
// whatever came later.
size_t contiguous(const std::vector<bool>& written)
{
    size_t n = 0;
    while (n < written.size() && written[n])
        ++n;
    return n;
}

} // namespace

// Handles all stages of a file transfer: the announcement sets up the buffer, "o" and "O" blocks
// fill it, "s" asks how far it got and "h" closes it. The announcement has to come first, as
// blocks must fit the size it gave.
RemoteSim::Reply RemoteSim::hexWriteReply(Prop& prop, const std::string& args)
{
    if (args == "s") {
        const size_t size = prop.file.size();
        return okWith({"HRQ>R:" + std::to_string(contiguous(prop.written)) +
                       ";S:" + std::to_string(int(size) - prop.allocationShortBy)});
    }
    if (args == "h") {
        prop.fileClosed = true;
        // Only a complete file is listed and takes memory. An incomplete one is closed and
        // confirmed all the same, so the sender sees the difference only in the prop's lists.
        if (prop.fileBank == -1 && contiguous(prop.written) == prop.file.size() && !prop.file.empty()) {
            prop.looseFiles.push_back(prop.fileId + " " + std::to_string(prop.file.size()) + " [" + prop.fileName + "]");
            prop.freeMemory -= int(prop.file.size());
        }
        // Banks 1 to 4 get a line with the bank in front; a file announced for any other bank
        // number is listed nowhere.
        if (prop.fileBank >= 1 && prop.fileBank <= 4 && contiguous(prop.written) == prop.file.size()) {
            prop.bankLines.push_back(std::to_string(prop.fileBank) + ":" + prop.fileId + " " +
                                     std::to_string(prop.file.size()) + " 0 [" + prop.fileName + "]");
            prop.freeMemory -= int(prop.file.size());
        }
        return okWith({});
    }
    if (!args.empty() && (args[0] == 'o' || args[0] == 'O')) {
        const size_t comma = args.find(',');
        if (comma == std::string::npos)
            return refused("Error 5");
        const long offset = std::strtol(args.substr(1, comma - 1).c_str(), nullptr, 10);
        const std::string payload = args.substr(comma + 1);
        std::string bytes;
        if (args[0] == 'O') {
            auto unframed = unframe(payload);
            if (!unframed) {
                ++prop.badFrames;
                return refused("Error 5");
            }
            bytes = *unframed;
        } else {
            if (payload.size() % 2 != 0)
                return refused("Error 5");
            for (size_t i = 0; i < payload.size(); i += 2) {
                const int hi = hexDigit(payload[i]), lo = hexDigit(payload[i + 1]);
                if (hi < 0 || lo < 0)
                    return refused("Error 5");
                bytes += char(hi * 16 + lo);
            }
        }
        // Checked before copying, so a block reaching past the announced size changes nothing.
        // Before any announcement an empty buffer refuses all data this way.
        if (offset < 0 || size_t(offset) + bytes.size() > prop.file.size())
            return refused("Error 6");
        std::copy(bytes.begin(), bytes.end(), prop.file.begin() + offset);
        std::fill(prop.written.begin() + offset, prop.written.begin() + offset + long(bytes.size()), true);
        // The answer names the offset wanted next: 64 bytes at 128 give 192. The test can have -1
        // or the same offset asked for instead, though the bytes are already kept.
        long next = offset + long(bytes.size());
        if (prop.negativeRequests > 0) {
            --prop.negativeRequests;
            next = -1;
        } else if (prop.repeatRequests > 0) {
            --prop.repeatRequests;
            next = offset;
        }
        return withFault(prop.dataFaults, okWith({"HRQ>R:" + std::to_string(next)}));
    }
    // The announcement: "<id>,<type>,[b<bank>,]<size>,<name>".
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits at no more than four commas, so the fifth part holds the rest of the name.
    // "17,1,b2,300,a,b.bin" leaves "a,b.bin" as that part.
    for (int i = 0; i < 4; ++i) {
        const size_t comma = args.find(',', start);
        if (comma == std::string::npos)
            break;
        parts.push_back(args.substr(start, comma - start));
        start = comma + 1;
    }
    parts.push_back(args.substr(start));
    if (parts.size() < 4)
        return refused("Error 5");
    prop.fileId = parts[0];
    prop.fileType = parts[1];
    size_t at = 2;
    // -1 stands for a loose file, one announced without a bank.
    prop.fileBank = -1;
    if (parts[2].rfind("b", 0) == 0) {
        prop.fileBank = std::atoi(parts[2].c_str() + 1);
        at = 3;
    }
    if (parts.size() < at + 1)
        return refused("Error 5");
    const long size = std::strtol(parts[at].c_str(), nullptr, 10);
    prop.fileName.clear();
    // Without a bank the size moves one place forward and a comma in the name may have split it,
    // so the pieces are joined again: "17,1,300,a,b.bin" also gives "a,b.bin".
    for (size_t i = at + 1; i < parts.size(); ++i)
        prop.fileName += (i > at + 1 ? "," : "") + parts[i];
    // A size may exceed the free memory by up to 1000000 bytes before it is refused. Zero,
    // negative and unreadable sizes are refused as well.
    if (size <= 0 || size > prop.freeMemory + 1000000)
        return refused("Error 7");
    prop.file.assign(size_t(size), '\0');
    prop.written.assign(size_t(size), false);
    prop.fileClosed = false;
    return okWith({});
}

// Keeps the records of the older transfer by number. Verbs without a branch here are confirmed
// without effect.
RemoteSim::Reply RemoteSim::legacyReply(Prop& prop, const std::string& verb, const std::string& args)
{
    if (verb == "ldsclear") {
        prop.legacyRecords.clear();
    } else if (verb == "ldswrite") {
        // "<bank>,<first record>,<Base64 of 12-byte records>"
        const size_t first = args.find(',');
        const size_t second = first == std::string::npos ? first : args.find(',', first + 1);
        if (second == std::string::npos)
            return refused("Error 5");
        const size_t index = size_t(std::strtoul(args.substr(first + 1).c_str(), nullptr, 10));
        const std::string text = args.substr(second + 1);
        // Twelve bytes make exactly 16 Base64 characters, so each record decodes by itself. With
        // first record 4, a text of 48 characters fills records 4, 5 and 6; a shorter rest at the
        // end is ignored.
        for (size_t i = 0; i + 16 <= text.size(); i += 16) {
            const auto bytes = ks::utils::decodeBase64ToUint8(text.substr(i, 16));
            const size_t at = index + i / 16;
            if (prop.legacyRecords.size() <= at)
                prop.legacyRecords.resize(at + 1);
            prop.legacyRecords[at] = std::string(bytes.begin(), bytes.end());
        }
    } else if (verb == "ldsupdate") {
        const std::string bank = args.substr(0, args.find(','));
        // Replaces the whole list, so the bank updated last is the only one shown.
        prop.slistLines = {"SLT>I:" + bank + ";N:\"legacy\""};
    }
    return okWith({});
}

// Answers the text a "dcmd" passes on to the prop. Counters such as refusedPrepares fall by one
// per use, so a test sets how many attempts fail before the normal answer comes.
std::optional<RemoteSim::Reply> RemoteSim::deviceReply(Prop& prop, const std::string& cmd)
{
    if (cmd.rfind("fd ", 0) == 0) {
        const std::string uid = cmd.substr(3);
        std::erase_if(prop.looseFiles, [&](const std::string& line) { return !uid.empty() && line.rfind(uid + " ", 0) == 0; });
        for (auto it = prop.bankLines.begin(); it != prop.bankLines.end(); ++it) {
            const size_t colon = it->find(':');
            // The id is compared together with the following space, so "12" does not remove "123".
            // At most one bank line goes per command, and the loop ends there because erasing
            // invalidates the iterator.
            if (!uid.empty() && colon != std::string::npos && it->compare(colon + 1, uid.size() + 1, uid + " ") == 0) {
                prop.bankLines.erase(it);
                break;
            }
        }
        return okWith({});
    }
    if (cmd == "fla") {
        std::vector<std::string> lines;
        for (const auto& line : prop.bankLines)
            lines.push_back("DCR>" + line);
        for (const auto& line : prop.looseFiles)
            lines.push_back("DCR>" + line);
        return okWith(lines);
    }
    if (cmd == "sd") {
        std::vector<std::string> lines;
        for (const auto& line : prop.bankLines)
            lines.push_back("DCR>" + line);
        return okWith(lines);
    }
    if (cmd == "fsim" || cmd == "fsem")
        return okWith({"DCR>" + std::to_string(prop.totalMemory)});
    if (cmd == "fsi" || cmd == "fse")
        return okWith({"DCR>" + std::to_string(prop.freeMemory)});
    if (cmd == "clf") {
        if (prop.refusedPrepares > 0) {
            --prop.refusedPrepares;
            return refused("Error 2");
        }
        if (prop.announcedLines > 0)
            return okWith({"DCR>*ln:" + std::to_string(prop.announcedLines)});
        return okWith({});
    }
    if (cmd == "cp") {
        // Works on a copy, so a short or differing read distorts this answer only; the stored
        // values are intact for the next one.
        auto params = prop.params;
        if (prop.shortReads > 0) {
            --prop.shortReads;
            if (!params.empty())
                params.pop_back();
        } else if (prop.differingReads > 0) {
            --prop.differingReads;
            // Adding a digit changes the first value without changing the number of lines, so only
            // comparing two reads reveals it.
            if (!params.empty())
                params[0].second += "9";
        }
        std::vector<std::string> lines;
        for (const auto& [key, value] : params)
            lines.push_back("DCR>" + key + ":" + value);
        return withFault(prop.readFaults, okWith(lines));
    }
    if (cmd.rfind("cr ", 0) == 0) {
        for (const auto& [key, value] : prop.params)
            if (key == cmd.substr(3))
                return okWith({"DCR>" + value});
        return refused("Error 3");
    }
    if (cmd.rfind("cw ", 0) == 0) {
        // A queued fault answers before the value is stored, so the prop keeps its old one; other
        // than a dropped answer to a data block, this write has to be repeated.
        if (!prop.writeFaults.empty())
            return withFault(prop.writeFaults, okWith({}));
        if (prop.refusedWrites > 0) {
            --prop.refusedWrites;
            return refused("Error 2");
        }
        const std::string pair = cmd.substr(3);
        // Split at the first "=", so a value may hold further ones. Without any, the whole text is
        // the key and the value becomes empty.
        const size_t equals = pair.find('=');
        const std::string key = pair.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : pair.substr(equals + 1);
        auto it = std::find_if(prop.params.begin(), prop.params.end(), [&](const auto& p) { return p.first == key; });
        // Keys are not created by writing: an unknown one is refused, and the order of the list
        // stays the same.
        if (it == prop.params.end())
            return refused("Error 3");
        it->second = value;
        return okWith({});
    }
    if (cmd == "cu") {
        // The extra parameter appears once, with the first apply, and is then cleared. A line
        // count the prop announces grows with it, so the two still agree.
        if (!prop.extraAfterApply.first.empty()) {
            prop.params.push_back(prop.extraAfterApply);
            prop.extraAfterApply = {};
            if (prop.announcedLines > 0)
                ++prop.announcedLines;
        }
        return okWith({});
    }
    if (cmd == "trt")
        return prop.refusesRunTime ? refused("Error 2") : okWith({"DCR>" + std::to_string(prop.runTime)});
    if (cmd == "trp")
        return okWith({"DCR>" + prop.productDate});
    if (cmd.rfind("tsp ", 0) == 0) {
        const size_t space = cmd.find(' ', 4);
        // Only the first word is kept; whatever follows the next space is dropped.
        prop.productDate = cmd.substr(4, space == std::string::npos ? std::string::npos : space - 4);
        return okWith({});
    }
    // "fc0", "cld", "csf", "tst" and anything else a prop takes without a word.
    return okWith({});
}

} // namespace ks::sim
