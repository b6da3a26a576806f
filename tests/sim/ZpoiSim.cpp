/*
 * Answers bytes arriving on pseudo-terminals as a pixel prop would. `onBytes` collects them by
 * `mode_`: command lines go to `onCommand`, which can open a picture, show or bank transfer whose
 * end stores the result. While the prop sits in its boot loader, bytes go to `onBootBytes`
 * instead, and a whole firmware image starts the application again. Restarts run on two threads of
 * their own, which swap one terminal for the next. One non-recursive mutex guards the state shared
 * by callbacks, restart threads and test calls, so a method that locks it must not be called with
 * it held.
 */
#include "sim/ZpoiSim.h"

#include "fw/Serial.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace ks::sim {
namespace {

using Clock = std::chrono::steady_clock;

// A transfer that stops for this long is abandoned, as the props do (the application pauses
// 500 ms between "w" and the data).
constexpr auto dataTimeout = std::chrono::milliseconds(1500);

// Eight digits and the terminator fill the buffer. The text has no prefix and no leading zeros, so
// 0x01000002 becomes "1000002".
std::string hex(uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// Takes an optional "0x" prefix, which the erase command relies on. Text that does not start with
// a number, such as "g12" or an empty string, gives 0 instead of an exception on the peer's
// thread.
uint32_t readHex(const std::string& text)
{
    try {
        return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
    } catch (...) {
        return 0;
    }
}

// Empty pieces are kept and the result has at least one piece: "a,,b" gives three and "" gives one
// empty piece. Callers may therefore read `pieces[0]` unchecked, but must check the size before
// reading further.
std::vector<std::string> splitAll(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t pos = text.find(separator); pos != std::string::npos; pos = text.find(separator, start)) {
        pieces.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

} // namespace

// Rounds up to whole blocks: 1000 bytes take one block (131072), 129025 bytes take two (262144),
// and an empty file takes none.
uint64_t zpoiBlockBytes(uint64_t size)
{
    return static_cast<uint64_t>(std::ceil(static_cast<double>(size) / 129024.0)) * 131072;
}

// The three header lines and the closing "*E" are part of `lines`, hence the 4 taken off: `lines`
// = 10 gives six colour lines. The "*L" number must equal the real line count, because the
// simulator ends a picture when it has seen that many lines.
std::string makePictureText(int lines, int leds, uint32_t seed)
{
    std::string text = "*L" + std::to_string(lines) + "\n*X" + std::to_string(leds) + "\n*Y" +
                       std::to_string(lines - 4) + "\n";
    for (int i = 0; i < lines - 4; ++i) {
        char line[32];
        // Unsigned arithmetic wraps, so a given seed and line index give the same 24-bit colour on
        // every run.
        uint32_t colour = (seed * 2654435761u + static_cast<uint32_t>(i) * 40503u) & 0xFFFFFF;
        std::snprintf(line, sizeof line, "*%d,0x%06X\n", leds, colour);
        text += line;
    }
    return text + "*E\n";
}

// Column lines of 13 bytes are added until the body reaches `bytes`; the header, "*K" and "*E"
// come on top. For `bytes` = 100, the 23 opening bytes and six column lines make 101. The final
// "*E" line matters most here: the older props' transfer ends on it.
std::string makeShowText(size_t bytes)
{
    std::string body = "*G2250\n*p256000\n*Z1000\n";
    int lines = 5;
    while (body.size() < bytes) {
        body += "*80,0x10FF20\n";
        ++lines;
    }
    body += "*K\n";
    char header[16];
    std::snprintf(header, sizeof header, "*L%08d\n", lines);
    return header + body + "*E\n";
}

// `fileSystem_` is worked out from the member `hardwareInfo_`, not from the parameter, which has
// been moved from by then. That depends on `hardwareInfo_` being declared before it in the class.
ZpoiSim::ZpoiSim(std::string hardwareInfo, int totalKiB)
    : hardwareInfo_(std::move(hardwareInfo)), fileSystem_(hardwareInfo_.find("ZPOI5A") != std::string::npos),
      totalKiB_(totalKiB), infoAfterUpdate_(hardwareInfo_)
{
    // Atomic and shared by the whole process, so simulators made on different threads still get
    // different serial numbers.
    static std::atomic<int> made{0};
    usbSerial_ = "ZPSIM" + std::to_string(++made);
    peer_.onBytes([this](const std::string& bytes) { return onBytes(bytes); });
}

// `closing_` is set under the mutex before the joins: it ends the waits of both restart threads,
// and once it is set neither "R55" nor an end record starts a new one. The threads must be joined
// here, as they use members that are about to go.
ZpoiSim::~ZpoiSim()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    stopping_.notify_all();
    if (restarter_.joinable())
        restarter_.join();
    if (appRestarter_.joinable())
        appRestarter_.join();
    // `linkDir_` is set by `useFixedLink` alone. A link taken over through `useLink` only leaves
    // the listing; its symlink stays on disk, since another simulator may own the directory.
    if (!link_.empty()) {
        fw::serial::testing::removePort(link_);
        std::error_code error;
        if (!linkDir_.empty())
            std::filesystem::remove_all(linkDir_, error);
    }
}

std::string ZpoiSim::path() const
{
    std::lock_guard lock(mutex_);
    return link_.empty() ? peer_.path() : link_;
}

// State is copied under the lock, and the listing and sending happen after it is released. The
// announcement follows the listing and is sent only by a prop that starts in its boot loader.
void ZpoiSim::plugIn()
{
    std::string link;
    std::string serial;
    std::string announcement;
    {
        std::lock_guard lock(mutex_);
        link = link_;
        serial = usbSerial_;
        if (ownBoot_)
            announcement = bootAnnouncement_;
    }
    if (link.empty())
        peer_.listAs(0x1669, 0x1026, serial);
    else
        fw::serial::testing::addPort(link, 0x1669, 0x1026, serial, "simulated device");
    if (!announcement.empty())
        peer_.send(announcement, std::chrono::milliseconds(50));
}

void ZpoiSim::setUsbSerial(std::string serial)
{
    std::lock_guard lock(mutex_);
    usbSerial_ = std::move(serial);
}

std::string ZpoiSim::usbSerial() const
{
    std::lock_guard lock(mutex_);
    return usbSerial_;
}

// With `ownBootLeaves_` left false, `onBootBytes` ends a whole image by clearing `ownBoot_`, and
// the same terminal then speaks the application protocol.
void ZpoiSim::startInBootLoaderOnOwnPort()
{
    std::lock_guard lock(mutex_);
    ownBoot_ = true;
}

// The second flag sends the end of a whole image through `restartInApplication`, which replaces
// the terminal.
void ZpoiSim::startInBootLoader()
{
    std::lock_guard lock(mutex_);
    ownBoot_ = true;
    ownBootLeaves_ = true;
}

// A second call changes nothing. If the temporary directory cannot be made, no link is set and
// `path` goes on returning the terminal's own path.
void ZpoiSim::useFixedLink()
{
    {
        std::lock_guard lock(mutex_);
        if (!link_.empty())
            return;
    }
    std::string dir = (std::filesystem::temp_directory_path() / "ks-poi-XXXXXX").string();
    // Replaces the X characters inside `dir` itself, so the link path can be built only after this
    // call.
    if (!mkdtemp(dir.data()))
        return;
    const std::string link = dir + "/ttyACM0";
    std::error_code error;
    std::filesystem::create_symlink(peer_.path(), link, error);
    std::lock_guard lock(mutex_);
    linkDir_ = dir;
    link_ = link;
}

void ZpoiSim::useLink(const std::string& link)
{
    // The link moves in one step.
    const std::string next = link + ".next";
    std::error_code error;
    // Creating a symlink fails when the name exists, so a leftover from an earlier move has to go
    // first. The rename then replaces the old link without a moment in which the name is missing.
    std::filesystem::remove(next, error);
    std::filesystem::create_symlink(peer_.path(), next, error);
    std::filesystem::rename(next, link, error);
    std::lock_guard lock(mutex_);
    link_ = link;
}

void ZpoiSim::unplug()
{
    unlist();
    peer_.vanish();
}

// A USB device's node and its listing go together: the listing first, so that nobody finds a
// listed name that opens nothing and backs off from it.
void ZpoiSim::unlist()
{
    std::string link;
    {
        std::lock_guard lock(mutex_);
        link = link_;
    }
    if (!link.empty())
        fw::serial::testing::removePort(link);
}

void ZpoiSim::setBootLoader(std::string announcement, std::chrono::milliseconds restartGap)
{
    std::lock_guard lock(mutex_);
    bootAnnouncement_ = std::move(announcement);
    bootGap_ = restartGap;
}

void ZpoiSim::rejectBootLines(int count, std::string refusal)
{
    std::lock_guard lock(mutex_);
    bootRejects_ = count;
    bootRefusal_ = std::move(refusal);
}

// Only stored here: `startBootPeer` hands the fault to the next boot loader and clears it, so a
// later one starts without it.
void ZpoiSim::planBootFault(Fault fault, int line)
{
    std::lock_guard lock(mutex_);
    bootFault_ = fault;
    bootFaultLine_ = line;
}

PtyPeer* ZpoiSim::bootPeer()
{
    std::lock_guard lock(mutex_);
    return boot_.get();
}

std::vector<std::string> ZpoiSim::bootLines() const
{
    std::lock_guard lock(mutex_);
    return bootLines_;
}

bool ZpoiSim::bootImageWhole() const
{
    std::lock_guard lock(mutex_);
    return bootWhole_;
}

void ZpoiSim::setInfoAfterUpdate(std::string hardwareInfo)
{
    std::lock_guard lock(mutex_);
    infoAfterUpdate_ = std::move(hardwareInfo);
}

// The waiting restart thread checks this flag in its wait condition, so the notification is needed
// for a release to take effect.
void ZpoiSim::holdApplicationStart(bool held)
{
    {
        std::lock_guard lock(mutex_);
        applicationHeld_ = held;
    }
    stopping_.notify_all();
}

void ZpoiSim::holdBootLoaderAfterImage(bool held)
{
    {
        std::lock_guard lock(mutex_);
        bootHeld_ = held;
    }
    stopping_.notify_all();
}

PtyPeer* ZpoiSim::restartedPeer()
{
    std::lock_guard lock(mutex_);
    return app_.get();
}

int ZpoiSim::confirmedBootLines() const
{
    std::lock_guard lock(mutex_);
    return bootConfirmed_;
}

// Runs on the thread "R55" starts. `onCommand` holds the mutex that `unlist` takes, so calling
// this directly from there would deadlock.
void ZpoiSim::restartInBootLoader()
{
    unlist();
    peer_.vanish();
    {
        std::unique_lock lock(mutex_);
        // True means the simulator is closing, and no boot loader comes up. The lock must be
        // released before `startBootPeer`, which takes it again.
        if (stopping_.wait_for(lock, bootGap_, [this] { return closing_; }))
            return;
    }
    startBootPeer();
}

void ZpoiSim::plugInAgainInBootLoader()
{
    unlist();
    // Null when the prop is unplugged before its first boot loader is up. The old terminal
    // vanishes, but the object lives on in `retiredBoots_`, so pointers handed out by `bootPeer`
    // stay valid.
    if (PtyPeer* old = bootPeer())
        old->vanish();
    startBootPeer();
}

void ZpoiSim::plugInAgainInBootLoaderUnderAnotherName()
{
    {
        std::lock_guard lock(mutex_);
        bootOffLink_ = true;
    }
    plugInAgainInBootLoader();
}

// An empty `link` lists the terminal under its own path. Otherwise the link is pointed at the new
// terminal before its name is listed, so whoever finds the name opens the new terminal and not the
// one that went.
void ZpoiSim::list(PtyPeer& peer, const std::string& link, const std::string& serial)
{
    if (link.empty()) {
        peer.listAs(0x1669, 0x1026, serial);
        return;
    }
    // The link moves in one step, then the name is listed again.
    const std::string next = link + ".next";
    std::error_code error;
    std::filesystem::remove(next, error);
    std::filesystem::create_symlink(peer.path(), next, error);
    std::filesystem::rename(next, link, error);
    fw::serial::testing::addPort(link, 0x1669, 0x1026, serial, "simulated device");
}

// The new terminal gets its handler, its planned fault and its place in `boot_` before it is
// listed, so a host that opens it at once meets a complete boot loader. `bootLines_`, the
// confirmed count and the refused line carry over from the boot loader before it.
void ZpoiSim::startBootPeer()
{
    auto boot = std::make_unique<PtyPeer>();
    // The raw pointer stays good when the `unique_ptr` is moved into `boot_`, as the peer itself
    // does not move.
    boot->onBytes([this, peer = boot.get()](const std::string& bytes) { return onBootBytes(*peer, bytes); });
    PtyPeer* listed = boot.get();
    std::string announcement;
    std::string link;
    std::string serial;
    {
        std::lock_guard lock(mutex_);
        if (bootFault_ != Fault::None)
            boot->planFault(std::exchange(bootFault_, Fault::None), bootFaultLine_);
        if (boot_)
            retiredBoots_.push_back(std::move(boot_));
        boot_ = std::move(boot);
        // Half a line sent to the previous terminal must not be joined to the first line on this
        // one.
        bootPending_.clear();
        announcement = bootAnnouncement_;
        link = std::exchange(bootOffLink_, false) ? std::string() : link_;
        serial = usbSerial_;
    }
    list(*listed, link, serial);
    if (!announcement.empty())
        listed->send(announcement, std::chrono::milliseconds(50));
}

// Bytes may arrive in pieces, so an unfinished line waits in `bootPending_` for its CR. One call
// can complete several lines; their answers are gathered in `reply` in order.
std::string ZpoiSim::onBootBytes(PtyPeer& boot, const std::string& bytes)
{
    std::string reply;
    std::lock_guard lock(mutex_);
    bootPending_ += bytes;
    for (size_t end = bootPending_.find('\r'); end != std::string::npos; end = bootPending_.find('\r')) {
        std::string line = bootPending_.substr(0, end);
        bootPending_.erase(0, end + 1);
        // A line feed the host sends after a command ends nothing here, and a record is read from
        // its start code: what came before it on the line (a probe sent to a port whose boot
        // loader had not announced itself yet) is not part of the record.
        line.erase(0, line.find_first_not_of('\n'));
        // "v\n:00000001FF" is read as ":00000001FF". A line without a colon is kept as it came.
        if (const size_t start = line.find(':'); start != std::string::npos)
            line.erase(0, start);
        // Skipped before `nextStep`, so an empty line neither uses up a step of the fault plan nor
        // gets an answer.
        if (line.empty())
            continue;
        const Fault fault = boot.nextStep();
        if (fault == Fault::Vanish) {
            // The cable pulled: its port leaves the listing with its terminal.
            if (!link_.empty())
                fw::serial::testing::removePort(link_);
            return reply;
        }
        // Recorded before the outcome is decided, so refused lines appear in `bootLines` too.
        bootLines_.push_back(line);
        // After a refusal the same line has to come next. If A is refused and B follows, A is
        // missing from the image; nothing sets `bootWhole_` back to true, and no later end record
        // starts the application.
        if (!bootRefused_.empty() && line != bootRefused_)
            bootWhole_ = false;
        std::string answer = "O";
        if (bootRejects_ > 0) {
            --bootRejects_;
            answer = bootRefusal_;
            bootRefused_ = line;
        } else {
            ++bootConfirmed_;
            bootRefused_.clear();
            // The end record of a whole image has two ways on. A prop that keeps its terminal
            // switches `ownBoot_` off and is the application from the next call of `onBytes`.
            // Otherwise a thread does the swap, once per simulator: `appRestarter_` stays joinable
            // until the destructor, so a repeated end record is only confirmed.
            if (line == ":00000001FF" && bootWhole_ && &boot == &peer_ && ownBoot_ && !ownBootLeaves_) {
                // Its application starts on the same terminal, right after this answer.
                ownBoot_ = false;
                restarted_ = true;
            } else if (line == ":00000001FF" && bootWhole_ && !appRestarter_.joinable() && !closing_) {
                appRestarter_ = std::thread([this, from = &boot] { restartInApplication(from); });
            }
        }
        boot.answer(reply, answer + "\r\n", fault);
    }
    return reply;
}

// Works in a fixed order: answer read, hold on the boot loader released, new terminal opened, old
// one gone, hold on the application released, gap over, new terminal listed. Each wait also ends
// when the simulator closes, and the unlisted terminal is then dropped.
void ZpoiSim::restartInApplication(PtyPeer* boot)
{
    // The confirmation of the end record goes out before the boot loader does.
    boot->waitForOutputRead(std::chrono::seconds(30));
    {
        std::unique_lock lock(mutex_);
        stopping_.wait(lock, [this] { return closing_ || !bootHeld_; });
        if (closing_)
            return;
    }
    // Its terminal is opened before the boot loader's goes, so that it never gets that one's name
    // back by chance: the system hands terminal names to whoever opens one next (another test, on a
    // loaded machine), and only the fixed link keeps the prop's name.
    auto app = std::make_unique<PtyPeer>();
    app->onBytes([this](const std::string& bytes) { return onBytes(bytes); });
    unlist();
    boot->vanish();
    // Taken once the port is gone, so that only looks at the listing without the prop count. With
    // 7 reads here, the loop below waits for the 9th, or for ten seconds at most.
    const uint64_t readsWhileGone = fw::serial::testing::listingReads();
    {
        std::unique_lock lock(mutex_);
        stopping_.wait(lock, [this] { return closing_ || !applicationHeld_; });
        if (stopping_.wait_for(lock, bootGap_, [this] { return closing_; }))
            return;
        // A real prop is away for longer than the application takes to look at the port listing
        // twice (a look, then the pass it starts); on a loaded machine that may be more than the
        // gap. Nobody looking (a test that runs no passes now) does not hold it for long.
        const auto until = Clock::now() + std::chrono::seconds(10);
        // Each 5 ms wait releases the mutex, so test calls and other callbacks are not blocked
        // meanwhile.
        while (fw::serial::testing::listingReads() < readsWhileGone + 2 && Clock::now() < until)
            if (stopping_.wait_for(lock, std::chrono::milliseconds(5), [this] { return closing_; }))
                return;
    }
    PtyPeer* listed = app.get();
    std::string link;
    std::string serial;
    {
        // `restarted_` and `ownBoot_` must be set before the terminal is listed: the first "v"
        // then gets the new identity, and `onBytes` does not take it for a boot-loader line.
        std::lock_guard lock(mutex_);
        app_ = std::move(app);
        restarted_ = true;
        ownBoot_ = false;
        link = link_;
        serial = usbSerial_;
    }
    list(*listed, link, serial);
}

// Replaces a file with the same uid and hash. Free memory is not checked, so tests can fill a prop
// beyond its size.
void ZpoiSim::addFile(const File& file)
{
    std::lock_guard lock(mutex_);
    files_[{file.uid, file.hash}] = file;
}

// The uid carries the bank: bank 2 gives 0x01000002, and `minutes` serves as the hash. A show of
// the same bank with other minutes stays beside it, unlike one written with "C". The fixed size of
// 1000 counts as one 128 KiB block.
void ZpoiSim::addShow(int bank, uint32_t minutes, const std::string& name, const std::vector<Key>& uses)
{
    File show;
    show.uid = 0x01000000u + static_cast<uint32_t>(bank);
    show.hash = minutes;
    show.name = name;
    show.uses = uses;
    show.data = "{}\n";
    show.size = 1000;
    addFile(show);
}

std::vector<ZpoiSim::File> ZpoiSim::files() const
{
    std::lock_guard lock(mutex_);
    std::vector<File> out;
    for (const auto& [key, file] : files_)
        out.push_back(file);
    return out;
}

bool ZpoiSim::hasFile(Key key) const
{
    std::lock_guard lock(mutex_);
    return files_.count(key) > 0;
}

// Files are ordered by uid, then hash, so with several shows in one bank the lowest hash is
// returned.
ZpoiSim::File ZpoiSim::showOf(int bank) const
{
    std::lock_guard lock(mutex_);
    for (const auto& [key, file] : files_)
        if (file.uid == 0x01000000u + static_cast<uint32_t>(bank))
            return file;
    return {};
}

// The caller holds `mutex_`. Older props add up the KiB recorded per bank; the file system charges
// whole blocks, so two files of 1000 bytes use 256 KiB.
int ZpoiSim::usedKiBLocked() const
{
    if (!fileSystem_) {
        int used = 0;
        for (const auto& bank : banks_)
            used += bank.usedKiB;
        return used;
    }
    uint64_t bytes = 0;
    for (const auto& [key, file] : files_)
        bytes += zpoiBlockBytes(file.size);
    return static_cast<int>(bytes / 1024);
}

// Goes below zero when `setTotalKiB` or `addFile` leaves more stored than fits.
int ZpoiSim::freeKiB() const
{
    std::lock_guard lock(mutex_);
    return totalKiB_ - usedKiBLocked();
}

int ZpoiSim::totalKiB() const
{
    std::lock_guard lock(mutex_);
    return totalKiB_;
}

void ZpoiSim::setTotalKiB(int kiB)
{
    std::lock_guard lock(mutex_);
    totalKiB_ = kiB;
}

// `bank` counts from 1 to 4 and is used as an index unchecked. The bank's data is emptied, and
// `usedKiB` is taken as given.
void ZpoiSim::setLegacyBank(int bank, const std::string& name, int usedKiB)
{
    std::lock_guard lock(mutex_);
    banks_[bank - 1] = {name, std::string(), usedKiB};
}

ZpoiSim::LegacyBank ZpoiSim::legacyBank(int bank) const
{
    std::lock_guard lock(mutex_);
    return banks_[bank - 1];
}

void ZpoiSim::setDeviceName(const std::string& name)
{
    std::lock_guard lock(mutex_);
    name_ = name;
}

std::string ZpoiSim::deviceName() const
{
    std::lock_guard lock(mutex_);
    return name_;
}

std::vector<std::string> ZpoiSim::commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

int ZpoiSim::countCommands(const std::string& prefix) const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& command : commands_)
        if (command.rfind(prefix, 0) == 0)
            ++n;
    return n;
}

void ZpoiSim::clearCommands()
{
    std::lock_guard lock(mutex_);
    commands_.clear();
}

int ZpoiSim::picturesReceived() const
{
    std::lock_guard lock(mutex_);
    return pictures_;
}

// Counts add up: 1 and then 2 for the same prefix drop three replies. The setters for the other
// counted faults replace the count.
void ZpoiSim::dropReplyTo(const std::string& prefix, int count)
{
    std::lock_guard lock(mutex_);
    drops_[prefix] += count;
}

// Stays in force for each later "w" until an empty string is set.
void ZpoiSim::refuseWrite(const std::string& reply)
{
    std::lock_guard lock(mutex_);
    refuseWrite_ = reply;
}

void ZpoiSim::corruptNextPicture()
{
    std::lock_guard lock(mutex_);
    corruptNext_ = true;
}

void ZpoiSim::leaveJOpen(int count)
{
    std::lock_guard lock(mutex_);
    jOpen_ = count;
}

void ZpoiSim::refuseErase(int count)
{
    std::lock_guard lock(mutex_);
    eraseRefusals_ = count;
}

// Only shows written with "C" while the count is above zero are hidden; those stored earlier, or
// through `addFile`, stay listed.
void ZpoiSim::hideNewShows(int listings)
{
    std::lock_guard lock(mutex_);
    hideListings_ = listings;
}

void ZpoiSim::damageFileList(ListDamage damage, int count)
{
    std::lock_guard lock(mutex_);
    listDamage_ = damage;
    damagedListings_ = count;
}

// Uses up one drop when it matches, so it must be asked once per reply. If several prefixes fit,
// the first in alphabetical order pays. The caller holds `mutex_`.
bool ZpoiSim::dropping(const std::string& line)
{
    for (auto& [prefix, count] : drops_)
        if (count > 0 && line.rfind(prefix, 0) == 0) {
            --count;
            return true;
        }
    return false;
}

// The lock taken to read `ownBoot_` is released before `onBootBytes`, which locks again. After
// that the whole chunk is handled under one lock.
std::string ZpoiSim::onBytes(const std::string& bytes)
{
    bool boot = false;
    {
        std::lock_guard lock(mutex_);
        boot = ownBoot_;
    }
    if (boot)
        return onBootBytes(peer_, bytes);
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    // The pause is measured between chunks. After 1.5 seconds of silence the next bytes are read
    // as a command again, and the unfinished data is never stored. A show transfer has no such
    // limit.
    if (mode_ == Mode::Picture || mode_ == Mode::Legacy) {
        if (now - lastByte_ > dataTimeout) {
            mode_ = Mode::Command;
            line_.clear();
        }
    }
    lastByte_ = now;

    std::string reply;
    for (char c : bytes) {
        if (mode_ == Mode::Picture) {
            // Flipping the top bit makes an ASCII character invalid, which `finishPicture`
            // detects. Line feeds are spared so that the line count holds. A damaged leading "*"
            // hides the "*L" number, and the picture then ends at its "*E" line.
            if (corruptNext_ && c != '\n') {
                c = static_cast<char>(c ^ 0x80);
                corruptNext_ = false;
                damaged_ = true;
            }
            open_.data += c;
            if (c != '\n')
                continue;
            ++linesSeen_;
            // The search starts before the final line feed, to find the one that ends the previous
            // line. In "*L5\n*E\n" it finds index 3, and the last line is "*E\n". On the first
            // line nothing is found, and the sum wraps to 0.
            std::string last = open_.data.substr(open_.data.rfind('\n', open_.data.size() - 2) + 1);
            if (linesSeen_ == 1 && open_.data.rfind("*L", 0) == 0)
                expectedLines_ = std::atoi(open_.data.c_str() + 2);
            // A usable "*L" number decides the end by line count, and "*E" is then not looked at.
            // Only without such a number does "*E" end the picture.
            if ((expectedLines_ > 0 && linesSeen_ >= expectedLines_) || (expectedLines_ <= 0 && last == "*E\n")) {
                const Fault fault = peer_.nextStep();
                if (fault == Fault::Vanish)
                    return reply;
                peer_.answer(reply, finishPicture(), fault);
            }
            continue;
        }
        if (mode_ == Mode::Legacy) {
            open_.data += c;
            // Older props find the end by the "*E" line alone; the number in the header is not
            // read.
            if (c == '\n' && open_.data.size() >= 3 && open_.data.compare(open_.data.size() - 3, 3, "*E\n") == 0) {
                const Fault fault = peer_.nextStep();
                if (fault == Fault::Vanish)
                    return reply;
                peer_.answer(reply, finishLegacy(), fault);
            }
            continue;
        }
        if (c != '\n') {
            line_ += c;
            continue;
        }
        std::string line = line_;
        line_.clear();
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Recorded before the fault is known, so a command lost to a vanishing port still shows in
        // `commands`, though it is not carried out. The "W" lines of a show pass through here as
        // well.
        commands_.push_back(line);
        const Fault fault = peer_.nextStep();
        if (fault == Fault::Vanish)
            return reply;
        // The command runs before its reply is dropped: the host sees silence, but the prop's
        // state has changed.
        std::string answer = onCommand(line);
        if (dropping(line))
            answer.clear();
        peer_.answer(reply, std::move(answer), fault);
    }
    return reply;
}

// Returns to command mode first, so the bytes after the picture are read as commands whatever the
// outcome. Stored and refused pictures both count in `pictures_`.
std::string ZpoiSim::finishPicture()
{
    mode_ = Mode::Command;
    ++pictures_;
    bool clean = !damaged_;
    for (unsigned char c : open_.data)
        if (c >= 0x80)
            clean = false;
    std::string answer;
    if (!clean) {
        answer = "E8\r\n";
    } else {
        // A picture of 10 lines gets size 40, whatever the length of its text. It is stored before
        // the check so that `usedKiBLocked` includes it, and taken out again if it does not fit.
        open_.size = 4ull * static_cast<uint64_t>(linesSeen_);
        files_[{open_.uid, open_.hash}] = open_;
        if (usedKiBLocked() > totalKiB_) {
            files_.erase({open_.uid, open_.hash});
            answer = "E8\r\n";
        } else {
            answer = "OK\r\n";
        }
    }
    return dropping("#data") ? std::string() : answer;
}

std::string ZpoiSim::finishLegacy()
{
    mode_ = Mode::Command;
    // Rounds up, so 1025 bytes take 2 KiB.
    int kiB = static_cast<int>((open_.data.size() + 1023) / 1024);
    LegacyBank& bank = banks_[openBank_ - 1];
    // The bank being overwritten gives its room back: with 100 KiB in all, 50 in other banks and
    // 40 in this one, a new show of 50 fits. On "E4" the old show stays.
    int others = usedKiBLocked() - bank.usedKiB;
    if (others + kiB > totalKiB_)
        return dropping("#data") ? std::string() : "E4\r\n";
    bank = {open_.name, open_.data, kiB};
    return dropping("#data") ? std::string() : "OK\r\n";
}

// Builds the lines as separate fields so that a fault can change one of them in the answer while
// `files_` stays as it is.
std::string ZpoiSim::fileList()
{
    std::vector<std::vector<std::string>> lines;
    for (const auto& [key, file] : files_) {
        if (hideListings_ > 0 && hidden_.count(key))
            continue;
        lines.push_back({hex(file.uid), hex(file.hash), std::to_string(file.size), file.name});
    }
    // The countdown waits until a show is hidden. With 2 set, the first two lists after the write
    // lack the show and the third has it.
    if (hideListings_ > 0 && !hidden_.empty() && --hideListings_ == 0)
        hidden_.clear();

    // Remembered because the count drops before the cut is made at the end. A listing with nothing
    // to damage still uses up one count.
    const bool damaged = damagedListings_ > 0;
    if (damaged) {
        --damagedListings_;
        auto isShow = [](const std::vector<std::string>& line) { return (readHex(line[0]) >> 24) == 1; };
        if (listDamage_ == ListDamage::ShowBankFlipped) {
            for (auto it = lines.rbegin(); it != lines.rend(); ++it)
                if (isShow(*it)) {
                    (*it)[0] = hex(readHex((*it)[0]) + 4);
                    break;
                }
        } else if (listDamage_ == ListDamage::SignedSize) {
            auto picture = std::find_if(lines.begin(), lines.end(), [&](const auto& line) { return !isShow(line); });
            if (picture != lines.end())
                (*picture)[2] = "-5";
        } else if (listDamage_ == ListDamage::Garbled && !lines.empty()) {
            lines[0][1] = "g" + lines[0][1];
        }
    }
    std::string text;
    for (const auto& line : lines)
        text += line[0] + "," + line[1] + "," + line[2] + "," + line[3] + "\r\n";
    if (damaged && listDamage_ == ListDamage::Cut)
        return text.substr(0, text.size() / 2);
    return text + "OK\r\n";
}

// Runs with `mutex_` held; an empty result means the prop stays silent. The order of the tests
// matters: the exact "e0" and "e0,0" come before the general erase forms, and a command the prop's
// generation lacks falls through to the final error line.
std::string ZpoiSim::onCommand(const std::string& line)
{
    if (line.empty())
        return {};
    const char command = line[0];
    const std::string rest = line.substr(1);
    if (line == "v")
        return (restarted_ ? infoAfterUpdate_ : hardwareInfo_) + "\r\n";
    // Happens once per simulator, because `restarter_` stays joinable until the destructor. A
    // later "R55" is silently ignored.
    if (line == "R55") {
        // A restart asked for while the simulator closes would outlive its join.
        if (!restarter_.joinable() && !closing_)
            restarter_ = std::thread([this] { restartInBootLoader(); });
        return {};
    }
    if (line == "i")
        return name_.empty() ? "ERR - Bad cmd\r\n" : name_ + "\r\n";
    // An empty name stands for a prop without naming, so "j" cannot give it one.
    if (command == 'j') {
        if (!name_.empty())
            name_ = rest;
        return {};
    }
    if (command == 't' || line == "s0" || command == 'l')
        return {};
    if (line == "d") {
        if (fileSystem_)
            return fileList();
        std::string text;
        for (int b = 0; b < 4; ++b)
            text += std::to_string(b + 1) + ":" + banks_[b].name + "\r\n";
        return text;
    }
    if (line == "n") {
        if (fileSystem_)
            return "MEM[kB]: " + std::to_string(totalKiB_) + "," + std::to_string(totalKiB_ - usedKiBLocked()) +
                   "\r\nOK\r\n";
        std::string text = "MEM[kB]: " + std::to_string(totalKiB_);
        for (const auto& bank : banks_)
            text += "," + std::to_string(bank.usedKiB);
        return text + "\r\n";
    }
    // Lists the pictures a show uses, marking those not stored as "missing". A key that is unknown
    // or belongs to a picture gets "E3".
    if (command == 'J' && fileSystem_) {
        auto pieces = splitAll(rest, ',');
        Key key{pieces.size() > 0 ? readHex(pieces[0]) : 0, pieces.size() > 1 ? readHex(pieces[1]) : 0};
        auto it = files_.find(key);
        if (it == files_.end() || (key.first >> 24) != 1)
            return "E3\r\n";
        std::string text;
        for (const auto& use : it->second.uses)
            text += "UID=" + hex(use.first) + "," + hex(use.second) + (files_.count(use) ? "" : ",missing") + "\r\n";
        if (jOpen_ > 0) {
            --jOpen_;
            return text;
        }
        return text + "OK\r\n";
    }
    // Clears banks and files without a reply, whereas "e0,0" clears the files alone and confirms.
    if (line == "e0") {
        for (auto& bank : banks_)
            bank = {};
        files_.clear();
        return {};
    }
    if (line == "e0,0") {
        files_.clear();
        return "OK\r\n";
    }
    // "e0x1000002,5" erases the file with uid 0x1000002 and hash 5; without a comma the hash is 0.
    // A planned refusal leaves the file in place.
    if (command == 'e' && rest.rfind("0x", 0) == 0) {
        auto pieces = splitAll(rest, ',');
        Key key{readHex(pieces[0]), pieces.size() > 1 ? readHex(pieces[1]) : 0};
        if (eraseRefusals_ > 0) {
            --eraseRefusals_;
            return "E8\r\n";
        }
        return files_.erase(key) ? "OK\r\n" : "E8\r\n";
    }
    if (command == 'e' && rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
        banks_[rest[0] - '1'] = {};
        return "OK\r\n";
    }
    if (command == 'w' && !fileSystem_) {
        if (!refuseWrite_.empty())
            return refuseWrite_ + "\r\n";
        auto comma = rest.find(',');
        openBank_ = std::atoi(rest.substr(0, comma).c_str());
        if (openBank_ < 1 || openBank_ > 4)
            return "E2\r\n";
        open_ = {};
        // Only the first comma separates, so the name may contain more of them.
        open_.name = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        mode_ = Mode::Legacy;
        return "OK\r\n";
    }
    if (command == 'O' && fileSystem_) {
        // uid, hash, name (may hold commas), start, end, bank
        auto pieces = splitAll(rest, ',');
        if (pieces.size() < 6)
            return "E2\r\n";
        File file;
        file.uid = readHex(pieces[0]);
        file.hash = readHex(pieces[1]);
        // Three pieces are kept back for start, end and bank. "O1000002,5,a,b,0,0,2" has seven
        // pieces, so pieces 2 and 3 are joined again to the name "a,b".
        for (size_t i = 2; i + 3 < pieces.size(); ++i)
            file.name += (i > 2 ? "," : "") + pieces[i];
        open_ = file;
        openBank_ = std::atoi(pieces.back().c_str());
        // A top byte of 1 marks a show, whose text follows as "W" lines and whose size is checked
        // at "C". Pictures are refused here already when no memory is left, and once more when
        // complete.
        if ((file.uid >> 24) == 1) {
            mode_ = Mode::Show;
            return "OK\r\n";
        }
        if (usedKiBLocked() >= totalKiB_)
            return "E8\r\n";
        mode_ = Mode::Picture;
        expectedLines_ = -1;
        linesSeen_ = 0;
        damaged_ = false;
        return "OK\r\n";
    }
    if (command == 'W' && mode_ == Mode::Show) {
        open_.data += rest + "\n";
        return {};
    }
    if (line == "C" && mode_ == Mode::Show) {
        mode_ = Mode::Command;
        // Show text names its pictures in decimal, while commands and "J" replies use hexadecimal:
        // "UID1": 26, "UID2": 9 is later listed as "UID=1a,9".
        static const std::regex uid(R"re("UID1"\s*:\s*(\d+)\s*,\s*"UID2"\s*:\s*(\d+))re");
        for (std::sregex_iterator it(open_.data.begin(), open_.data.end(), uid), end; it != end; ++it)
            open_.uses.emplace_back(static_cast<uint32_t>(std::stoul((*it)[1])),
                                    static_cast<uint32_t>(std::stoul((*it)[2])));
        open_.size = open_.data.size();
        // A bank holds one written show, so each file with this uid goes, whatever its hash. That
        // happens before the memory check: a show refused with "E8" leaves its bank empty.
        for (auto it = files_.begin(); it != files_.end();)
            it = it->second.uid == open_.uid ? files_.erase(it) : std::next(it);
        files_[{open_.uid, open_.hash}] = open_;
        if (usedKiBLocked() > totalKiB_) {
            files_.erase({open_.uid, open_.hash});
            return "E8\r\n";
        }
        if (hideListings_ > 0)
            hidden_.insert({open_.uid, open_.hash});
        return "OK\r\n";
    }
    return "ERR - Bad cmd\r\n";
}

} // namespace ks::sim
