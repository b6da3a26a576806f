// Opens arbitrary bytes as a zip archive and reads every entry it lists. It must never crash,
// never allocate what an entry declares, and a read that did not fail must have delivered
// exactly the declared size.
#include "zip/ZipReader.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <streambuf>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Counts what it is given and keeps none of it.
class CountingSink : public std::streambuf {
public:
    std::uint64_t bytes = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        bytes += static_cast<std::uint64_t>(n);
        return n;
    }
    int_type overflow(int_type c) override
    {
        ++bytes;
        return traits_type::not_eof(c);
    }
};

// One scratch file per fuzzing process, removed when it ends.
struct ScratchFile {
    std::string path =
        (std::filesystem::temp_directory_path() / ("ks-zip-fuzz-" + std::to_string(getpid()) + ".zip")).string();
    ~ScratchFile() { std::remove(path.c_str()); }
};

const std::string& archivePath()
{
    static const ScratchFile file;
    return file.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = archivePath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    const bool written = std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (!written)
        return 0;

    ks::ZipReader reader;
    if (!reader.open(path))
        return 0;
    check(reader.isOpen());
    for (const auto* names : {&reader.files(), &reader.folders()}) {
        for (const std::string& name : *names) {
            check(!name.empty());
            if (!reader.openEntry(name.c_str()))
                continue;
            const unsigned declared = reader.entrySize();
            CountingSink sink;
            std::ostream out(&sink);
            reader.readEntry(out);
            if (!reader.readFailed())
                check(sink.bytes == declared);
            reader.closeEntry();
        }
    }
    reader.close();
    check(!reader.isOpen() && reader.files().empty());
    return 0;
}
