#pragma once
// A simulated pixel prop on a pseudo-terminal, speaking the prop's one-letter protocol: identity
// ("v", "i", "j"), banks, memory, and either the file system of shows and pictures ("d", "J",
// "O"/"W"/"C", "e<key>", "e0,0") or the older one show per bank ("d", "w", "e<bank>", "e0").
// Pictures are stored with the size the props report for them: 4 x the line count of their
// picture text. Faults: drop or refuse replies, damage picture data or the file list, leave "J"
// replies open, run out of memory, stall, vanish; and the peer's fault plan, whose steps are the
// commands and the confirmations after picture or show data.
//
// "R55" restarts the prop into its boot loader: its terminal goes, and a second one comes up under
// the same USB ids, announces "BOOT01" and takes firmware lines ended by CR, each answered "O"
// (or refused while rejections are set); its faults are its own peer's, whose fault plan counts a
// step per line. The end record of a whole image starts the prop's application again.
#include "sim/PtyPeer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ks::sim {

class ZpoiSim {
public:
    using Key = std::pair<uint32_t, uint32_t>;
    using Fault = PtyPeer::Fault;

    struct File {
        uint32_t uid = 0;
        uint32_t hash = 0;
        uint64_t size = 0;
        std::string name;
        std::string data;
        // Show files: the pictures the show names.
        std::vector<Key> uses;
    };

    struct LegacyBank {
        std::string name;
        std::string data;
        int usedKiB = 0;
    };

    // A prop with the file system when the text contains "ZPOI5A".
    explicit ZpoiSim(std::string hardwareInfo = "ZPOI5A_160_v0.52_x", int totalKiB = 15872);
    ~ZpoiSim();
    ZpoiSim(const ZpoiSim&) = delete;
    ZpoiSim& operator=(const ZpoiSim&) = delete;

    PtyPeer& peer() { return peer_; }
    // The fixed link once useFixedLink was called, else the terminal's own path.
    std::string path() const;
    // Lists the port under the pixel-prop USB ids and the prop's USB serial number.
    void plugIn();
    // The USB serial number every terminal of the prop is listed with (its application's and its
    // boot loader's): unique per simulator unless set; "" lists none. Before plugIn.
    void setUsbSerial(std::string serial);
    std::string usbSerial() const;
    // Before plugIn: the prop sits in its boot loader on its own terminal (a quit in the middle of
    // its update left it there), announces it when plugged in, and after a whole image starts its
    // application on that same terminal: its port never goes away.
    void startInBootLoaderOnOwnPort();
    // Before plugIn: the prop sits in its boot loader on its own terminal, announces it when
    // plugged in, and after a whole image starts its application as after "R55": the boot loader's
    // terminal goes and, after the restart gap, a terminal of its own comes up (behind the link
    // when fixed). Its own terminal's fault plan counts a step per line.
    void startInBootLoader();
    // Before plugIn: the prop is reached through a link that stays, as a re-plugged USB device gets
    // its port name back: its boot loader and its restarted application come up behind the same
    // name. A terminal's own path is handed by the system to whatever terminal opens next, so a
    // prop that must come back under its name after an update uses it.
    void useFixedLink();
    // Before plugIn: as useFixedLink, behind `link`, a port name another prop had and left.
    void useLink(const std::string& link);
    // Pulled out: its terminal goes and its port leaves the listing.
    void unplug();

    // File system.
    void addFile(const File& file);
    // A show file of `bank` (1..4) that uses the given pictures.
    void addShow(int bank, uint32_t minutes, const std::string& name, const std::vector<Key>& uses);
    std::vector<File> files() const;
    bool hasFile(Key key) const;
    // The show file of a bank, or an empty record (uid 0).
    File showOf(int bank) const;
    int freeKiB() const;
    int totalKiB() const;
    void setTotalKiB(int kiB);

    // Boot loader. `announcement` is what it prints when it comes up ("" for nothing), `restartGap`
    // the time between "R55" and its terminal.
    void setBootLoader(std::string announcement,
                       std::chrono::milliseconds restartGap = std::chrono::milliseconds(200));
    // The next `count` lines are refused with `refusal` ("E", or a word holding one such as
    // "OVERRUN"); the line is expected again.
    void rejectBootLines(int count, std::string refusal = "E");
    // The boot loader that comes up next meets `fault` at its `line`-th line (1 = the first): its
    // answer lost (Drop), or the cable pulled as the line arrives (Vanish). Planned before anyone
    // can reach it.
    void planBootFault(Fault fault, int line);
    // Unplugged in its boot loader (or in the middle of its restart) and plugged in again: a fresh
    // boot-loader terminal comes up and announces itself; the lines it took stay counted.
    void plugInAgainInBootLoader();
    // As plugInAgainInBootLoader, but the boot loader comes up under its terminal's own name, not
    // behind the fixed link (the system did not give that name back); the application it starts
    // comes up behind the link again.
    void plugInAgainInBootLoaderUnderAnotherName();
    // The boot loader's terminal once it is up; null before.
    PtyPeer* bootPeer();
    // Firmware lines taken, without their CR, in order (a line sent again counts again).
    std::vector<std::string> bootLines() const;
    // Lines after the boot loader came up, confirmed "O".
    int confirmedBootLines() const;
    // No line is missing from what the boot loader holds: each line it refused came again next.
    bool bootImageWhole() const;
    // Once the boot loader has confirmed the end record (":00000001FF") of a whole image, the prop
    // starts its application again: the boot loader's terminal goes and, after the restart gap, a
    // terminal of its own comes up under the same USB ids, answering "v" with `hardwareInfo` (the
    // prop's own until set). A boot loader holding a broken image stays.
    void setInfoAfterUpdate(std::string hardwareInfo);
    // While held, the prop that took its firmware stays between its boot loader and its application:
    // neither terminal is up.
    void holdApplicationStart(bool held);
    // While held, the boot loader that took a whole image stays up and listed, as one that takes
    // its time to start the application: the restart follows once it is let go.
    void holdBootLoaderAfterImage(bool held);
    // The application's terminal after an update; null before.
    PtyPeer* restartedPeer();

    // Older props.
    void setLegacyBank(int bank, const std::string& name, int usedKiB);
    LegacyBank legacyBank(int bank) const;

    // Empty: the prop answers "i" with "ERR - Bad cmd".
    void setDeviceName(const std::string& name);
    std::string deviceName() const;

    // Command lines received, without their line end, in order (picture and show bytes are not
    // commands).
    std::vector<std::string> commands() const;
    int countCommands(const std::string& prefix) const;
    void clearCommands();
    // Pictures received completely (stored or refused).
    int picturesReceived() const;

    // Faults.
    // No reply to the next `count` commands starting with `prefix`; "#data" is the confirmation
    // after a picture's data.
    void dropReplyTo(const std::string& prefix, int count = 1);
    // "w" is answered with this line instead of "OK".
    void refuseWrite(const std::string& reply = "E1");
    // A byte of the next picture is damaged on the way; the prop refuses the picture with "E8".
    void corruptNextPicture();
    // The next `count` "J" replies end without their closing line.
    void leaveJOpen(int count);
    // The next `count` file erases are answered "E8".
    void refuseErase(int count);
    // A show file written from now on is missing from the `listings` answers to "d" after it.
    void hideNewShows(int listings);

    enum class ListDamage {
        // The list stops in the middle of a line, without its closing line.
        Cut,
        // The bank digit of the last show line turns into another ("1000002" reads "1000006").
        ShowBankFlipped,
        // The first picture's size is sent signed ("-5").
        SignedSize,
        // The first line's second identifier has a character that is no hexadecimal digit.
        Garbled,
    };
    // The next `count` answers to "d" arrive damaged; the files stay as they are.
    void damageFileList(ListDamage damage, int count = 1);

private:
    enum class Mode { Command, Picture, Show, Legacy };

    std::string onBytes(const std::string& bytes);
    std::string onBootBytes(PtyPeer& boot, const std::string& bytes);
    void restartInBootLoader();
    void restartInApplication(PtyPeer* boot);
    // A fresh boot-loader terminal, listed (behind the link when fixed), which announces itself.
    void startBootPeer();
    void unlist();
    // `peer` listed as the prop's port: under its own name, or behind the fixed link.
    static void list(PtyPeer& peer, const std::string& link, const std::string& serial);
    std::string onCommand(const std::string& line);
    std::string finishPicture();
    std::string finishLegacy();
    std::string fileList();
    bool dropping(const std::string& line);
    int usedKiBLocked() const;
    bool isFileSystem() const { return fileSystem_; }

    mutable std::mutex mutex_;
    const std::string hardwareInfo_;
    const bool fileSystem_;
    int totalKiB_;
    std::string name_ = "My poi";
    std::map<Key, File> files_;
    LegacyBank banks_[4];

    Mode mode_ = Mode::Command;
    std::string line_;
    std::chrono::steady_clock::time_point lastByte_{};
    File open_;
    int openBank_ = 0;
    int expectedLines_ = -1;
    int linesSeen_ = 0;
    bool damaged_ = false;

    std::vector<std::string> commands_;
    int pictures_ = 0;
    std::map<std::string, int> drops_;
    std::string refuseWrite_;
    bool corruptNext_ = false;
    int jOpen_ = 0;
    int eraseRefusals_ = 0;
    int hideListings_ = 0;
    std::set<Key> hidden_;
    ListDamage listDamage_ = ListDamage::Cut;
    int damagedListings_ = 0;
    std::string bootAnnouncement_ = "BOOT01\r\n";
    std::chrono::milliseconds bootGap_{200};
    int bootRejects_ = 0;
    std::string bootRefusal_ = "E";
    Fault bootFault_ = Fault::None;
    int bootFaultLine_ = 0;
    std::string bootPending_;
    std::vector<std::string> bootLines_;
    int bootConfirmed_ = 0;
    // The last line refused, expected again next; the image stays whole while it comes.
    std::string bootRefused_;
    bool bootWhole_ = true;
    std::string infoAfterUpdate_;
    bool applicationHeld_ = false;
    bool bootHeld_ = false;
    std::string usbSerial_;
    // The prop's own terminal is its boot loader; after a whole image its application comes up on
    // another one when `ownBootLeaves_`.
    bool ownBoot_ = false;
    bool ownBootLeaves_ = false;
    // The next boot loader is listed under its own name, the fixed link left as it is.
    bool bootOffLink_ = false;
    bool restarted_ = false;
    // Ends the wait of a restart still to come when the simulator goes.
    std::condition_variable stopping_;
    bool closing_ = false;
    std::thread restarter_;
    std::thread appRestarter_;
    std::string linkDir_;
    std::string link_;
    // Last: their threads call into the members above and are joined first. Boot loaders replaced
    // by a fresh one stay until the end, so that nothing still holding them dangles.
    std::unique_ptr<PtyPeer> app_;
    std::vector<std::unique_ptr<PtyPeer>> retiredBoots_;
    std::unique_ptr<PtyPeer> boot_;
    PtyPeer peer_;
};

// Bytes a file takes on a prop: whole blocks of 128 KiB that carry 126 KiB each.
uint64_t zpoiBlockBytes(uint64_t size);
// A picture text of `lines` lines (header, column runs of `leds` LEDs, end) whose colours follow
// `seed`.
std::string makePictureText(int lines, int leds, uint32_t seed);
// A show text for first-generation props of at least `bytes` bytes: one image of columns.
std::string makeShowText(size_t bytes);

} // namespace ks::sim
