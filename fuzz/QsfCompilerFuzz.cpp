// Feeds arbitrary text to the QSF script compiler: it must never crash, and a show it compiles
// is self-consistent (H1 counts the command records, every record is 24 hex digits, the blocks
// for the older remotes carry every record once).
#include "FuzzSupport.h"

#include "formats/QsfCommand.h"

#include <cstdint>
#include <string>

using namespace ks;
using ks::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QsfCommandList list(std::string(reinterpret_cast<const char*>(data), size));
    if (!list.error.empty()) {
        check(list.commands.empty(), "a script that failed gives no records");
        return 0;
    }
    if (list.commands.empty())
        return 0;
    check(list.commands.size() >= 2, "a show has its two headers");
    check(list.commands.size() - 2 <= QsfCommandList::kMaxCommands, "H1 can count the commands");
    check(list.commands[0].deltaTime == list.commands.size() - 2, "H1 counts the command records");
    check(list.toHex().size() == 24 * list.commands.size(), "24 hex digits per record");
    size_t records = 0;
    for (size_t b = 0; b < list.blockCount(); ++b) {
        const std::string text = list.blockText(b, 1);
        const size_t second = text.find(',', text.find(',') + 1);
        check(second != std::string::npos && (text.size() - second - 1) % 16 == 0, "16 Base64 characters a record");
        records += (text.size() - second - 1) / 16;
    }
    check(records == list.commands.size(), "the blocks carry every record once");
    return 0;
}
