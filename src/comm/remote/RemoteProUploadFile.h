#pragma once
// A file from disk prepared for the Zuvevu Ziv's block-wise file write ("pfwr").
#include <cstdint>
#include <filesystem>
#include <string>

namespace ks {

class RemoteProUploadFile {
public:
    // Reads the whole file; an unreadable or empty file leaves every field empty or zero.
    explicit RemoteProUploadFile(const std::filesystem::path& path);
    // A file read already: `data` under the name of `path`; empty data leaves every field empty.
    RemoteProUploadFile(const std::filesystem::path& path, std::string data);

    // "pfwr <name>,<i>,<blockCount>,<crc32>,<base64>" for block i.
    std::string getWriteCommand(uint64_t index) const;

    // The name the remote stores: non-ASCII runs, spaces, "," and control characters become "_".
    static std::string storedName(const std::filesystem::path& path);

    std::string data;
    std::string name;
    uint64_t blockSize = 0;
    uint64_t blockCount = 0;

    static constexpr uint64_t bytesPerBlock = 672;
};

} // namespace ks
