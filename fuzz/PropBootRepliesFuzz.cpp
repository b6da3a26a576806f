// A radio prop's boot-loader words and failure codes as the remote relays them: any text reads
// without fault, the exit text always carries the text whole, and a code's description is one of
// the table's.
#include "FuzzSupport.h"

#include "comm/remote/PropBootReplies.h"

#include <cstdint>
#include <string>

using namespace ks;
using ks::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string rest(reinterpret_cast<const char*>(data), size);
    // Reads or gives 0; either way the run goes on with a number.
    (void)propboot::readWord(rest);
    const utils::HexUint uid(rest);
    if (propboot::isUsableUid(uid))
        check(!uid.invalid && uid.value != 0 && uid.value <= 0xFFFFFEFF, "a usable uid reads and is in range");
    const std::string error = propboot::errorText(rest);
    check(error.empty() || error.rfind(" - ", 0) == 0, "a description starts with its dash");
    if (rest.find("0x9") == std::string::npos)
        check(error.empty(), "no code, no description");
    const std::string exit = propboot::exitText(rest);
    check(exit == "\nUpload exited with code:\n" + rest + error, "the exit text holds the rest whole");
    return 0;
}
