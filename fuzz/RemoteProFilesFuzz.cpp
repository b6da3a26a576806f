// Feeds arbitrary bytes as the Zuvevu Ziv's file and bank list replies: the first byte picks
// `audioOnly`, the text up to the first line feed is the file list, the rest the bank list. It
// must never crash; at most one file is selected, no name is empty, and the bank names
// are always four.
#include "comm/remote/RemoteProFileSystem.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t split = text.find('\n');
    const std::string files = text.substr(0, split);
    const std::string banks = split == std::string::npos ? std::string() : text.substr(split + 1);

    ks::RemoteProFileSystem system;
    system.audioOnly = (data[0] & 1) != 0;
    system.loadFileList(ks::RemoteCmdList("pflist", "pflist\r\n" + files + "\r\nCMD>OK\r\n", false));
    system.loadBankList(ks::RemoteCmdList("pslist", "pslist\r\n" + banks + "\r\nCMD>OK\r\n", false));
    // A second list keeps or moves the selection.
    system.loadFileList(ks::RemoteCmdList("pflist", "pflist\r\n" + banks + "\r\nCMD>OK\r\n", false));

    int selected = 0;
    for (const auto& name : system.getFileNames({})) {
        check(!name.empty());
        selected += system.getFile(name).selected ? 1 : 0;
    }
    check(selected <= 1);
    check(system.getBankFileNames().size() == 4);
    system.print();
    return 0;
}
