#pragma once
// What the devices' boot loaders say during a firmware update, read from the port as it comes:
// the remote's answer to "minfo" that shows its boot loader runs, its confirmation of one line,
// and the pixel prop's one-letter answers. Also how a firmware file is cut into the lines sent.
// Pure functions: the fuzz target feeds them whatever bytes a port could deliver.
#include <string>
#include <vector>

namespace ks::boot {

// "BO", "E1", "E2" or "E4" with CR LF: a remote's boot loader answered "minfo".
bool isRemoteBootLine(const std::string& line);
// Exactly "OK" with CR LF: the remote's boot loader took the line.
bool isRemoteLineConfirmed(const std::string& reply);

// The pixel prop's boot loader answers a line with "O" (taken) or "E" (send it again); other
// bytes mean nothing.
struct ZpoiReply {
    bool confirmed = false;
    int errors = 0;
};
ZpoiReply scanZpoiReply(const std::string& bytes);

// The firmware file's lines: cut at every CR and LF, empty ones dropped.
std::vector<std::string> splitFirmwareLines(const std::string& text);
// Hexadecimal digits only, "0x" allowed before them: a radio id that can go into a command
// without carrying another.
bool isPlainHexId(const std::string& id);

} // namespace ks::boot
