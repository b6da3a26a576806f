#pragma once
// What the devices' boot loaders say during a firmware update, read from the port as it comes:
// the remote's answer to "minfo" that shows its boot loader runs, its confirmation of one line,
// and the pixel prop's answers to its lines. Also how a firmware file is cut into the lines sent.
// Pure functions: the fuzz target feeds them whatever bytes a port could deliver.
#include <string>
#include <vector>

namespace ks::boot {

// "BO", "E1", "E2" or "E4" with CR LF: a remote's boot loader answered "minfo".
bool isRemoteBootLine(const std::string& line);
// Exactly "OK" with CR LF: the remote's boot loader took the line.
bool isRemoteLineConfirmed(const std::string& reply);

// The pixel prop's boot loader answers each firmware line on a line of its own: "O" alone takes
// the line; an answer holding an "E" ("E", "OVERRUN") refuses it and the line goes again; any other
// answer confirms nothing.
enum class ZpoiAnswer { None, Confirmed, Refused };

// Reads those answers byte by byte as they come. An answer ends at its CR or LF, or when the boot
// loader has fallen silent after it (end): a boot loader that sends "O" without a line end is
// still understood, and "O" followed by more text is never taken for a confirmation.
class ZpoiAnswerReader {
public:
    // The answer `c` ends, or None (an answer still open, or a line end alone).
    ZpoiAnswer take(char c);
    // The open answer taken as it stands; None when there is none.
    ZpoiAnswer end();
    bool isOpen() const { return length_ > 0; }
    void clear();

private:
    ZpoiAnswer judge() const;

    size_t length_ = 0;
    char first_ = 0;
    bool refused_ = false;
};

// The firmware file's lines: cut at every CR and LF, empty ones dropped.
std::vector<std::string> splitFirmwareLines(const std::string& text);
// Hexadecimal digits only, "0x" allowed before them: a radio id that can go into a command
// without carrying another.
bool isPlainHexId(const std::string& id);

} // namespace ks::boot
