/*
 * Holds a file in memory and cuts it into numbered, checksummed text commands. The constructors
 * fix the data, the stored name and the block count; getWriteCommand then builds any block on
 * demand without changing the object, so a block can be built again.
 */
#include "comm/remote/RemoteProUploadFile.h"

#include "utils/Base64.h"
#include "utils/Text.h"

#include "fw/Log.h"
#include <zlib.h>

#include <fstream>
#include <iterator>

namespace ks {

RemoteProUploadFile::RemoteProUploadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        KS_LOG_E("ERROR LOAD FILE");
        return;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        KS_LOG_E("ERROR LOAD FILE");
        return;
    }
    *this = RemoteProUploadFile(path, std::move(bytes));
}

RemoteProUploadFile::RemoteProUploadFile(const std::filesystem::path& path, std::string bytes) : data(std::move(bytes))
{
    // Returning here keeps blockCount at 0; uploadFile recognises an unusable file by its empty
    // data.
    if (data.empty())
        return;
    name = storedName(path);
    blockSize = bytesPerBlock;
    // Rounds up so that a short last block counts: 1000 bytes give 1671 / 672 = 2, and 1344 bytes
    // also give 2.
    blockCount = (data.size() + bytesPerBlock - 1) / bytesPerBlock;
}

// Different names can end up equal: "a b.mp3" and "a,b.mp3" both become "a_b.mp3".
std::string RemoteProUploadFile::storedName(const std::filesystem::path& path)
{
    std::string stored = utils::replaceNonAscii(path.filename().string(), '_');
    // "," separates the command's fields and a line end would cut the command.
    for (char& c : stored)
        if (c == ' ' || c == ',' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    return stored;
}

std::string RemoteProUploadFile::getWriteCommand(uint64_t index) const
{
    // Blocks count from 0. For 1000 bytes, block 1 starts at 672 and substr clips it to 328 bytes;
    // an index past the end gives an empty piece with checksum 0.
    const uint64_t offset = index * bytesPerBlock;
    const std::string piece = offset < data.size() ? data.substr(offset, bytesPerBlock) : std::string();
    // The checksum covers the raw bytes, not their Base64 form.
    const uLong crc = piece.empty()
                          ? 0
                          : crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(piece.data()),
                                  static_cast<uInt>(piece.size()));
    return "pfwr " + name + "," + std::to_string(index) + "," + std::to_string(blockCount) + "," +
           std::to_string(static_cast<uint32_t>(crc)) + "," + utils::encodeBase64(piece, true);
}

} // namespace ks
