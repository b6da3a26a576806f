#include "FuzzSupport.h"

#include "fw/App.h"
#include "fw/Log.h"
#include "utils/Fbo.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

// The targets run without a logger, a window or a GL context; the texture limit is that of small
// drivers, which keeps the pictures' texture copies quick under the sanitizers.
void ks::fw::log::write(Level, const Location&, const std::string&) {}
ks::fw::App* ks::fw::App::get()
{
    return nullptr;
}
void ks::fw::App::setTitle(const std::string&) {}
int ks::maxTextureSize = 2048;

namespace ks::fuzz {
namespace {

struct Scratch {
    std::filesystem::path dir;
    Scratch()
    {
        // Memory-backed when the machine has it: the readers under test write their files safely,
        // with a sync for every file.
        std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        dir = base / ("ks-fuzz-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

} // namespace

void check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "\n*** broken expectation: %s\n", what);
    std::abort();
}

const std::filesystem::path& scratchDir()
{
    static Scratch scratch;
    return scratch.dir;
}

std::filesystem::path writeScratch(const std::string& name, const uint8_t* data, size_t size)
{
    const std::filesystem::path file = scratchDir() / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    check(out.good(), "the scratch file is written");
    return file;
}

std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace ks::fuzz
