// The Zuvevu Ziv's music upload: the CRC-32 and Base64 of one 672-byte block, and whole blocks per
// second through a remote and its simulator at 115200 baud, where each block is about 900
// characters on the line and waits for its reply.
#include "comm/AbstractSerial.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteProUploader.h"
#include "sim/RemoteSim.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Both benchmarks write into one directory named after the process ID, so parallel runs stay
// apart. The caller owns the cleanup and removes the file's whole parent directory.
fs::path writeBlocks(const std::string& name, size_t blocks)
{
    const fs::path dir = fs::temp_directory_path() / ("ks-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string bytes(blocks * ks::RemoteProUploadFile::bytesPerBlock, '\0');
    // The factor 31 is odd, so the values 7, 38, 69 and so on run through all 256 byte values
    // before repeating.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 31 + 7) & 0xff);
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
}

void BM_RemoteProBlockCommand(benchmark::State& state)
{
    const fs::path path = writeBlocks("block.mp3", 1);
    ks::RemoteProUploadFile file(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(file.getWriteCommand(0));
    fs::remove_all(path.parent_path());
}
BENCHMARK(BM_RemoteProBlockCommand)->Unit(benchmark::kMicrosecond);

void BM_RemoteProMusicUpload(benchmark::State& state)
{
    constexpr size_t blocks = 40;
    const fs::path path = writeBlocks("song.mp3", blocks);
    ks::sim::RemoteSim sim;
    // At ten bits a character this is 11520 characters a second, so a 900-character block takes
    // about 78 ms, capping the rate near 12.8 blocks a second.
    sim.peer().setLineRate(115200);
    auto serial = ks::AbstractSerial::makePort(sim.path());
    auto remote = std::make_shared<ks::RemoteDevice>(serial, nullptr, ks::RemoteType::Pro);
    // The lambda holds a reference to the local path, so the chooser is reset before this function
    // returns.
    ks::RemoteProUploader::setOpenFileChooser([&](const fs::path&, const std::vector<std::string>&) { return path; });
    auto pro = remote->proUploader;
    for (auto _ : state) {
        pro->uploadFile();
        while (pro->isUploading())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (pro->getUploadStatusText() != "Uploading DONE")
            state.SkipWithError("the upload failed");
    }
    state.counters["blocks_per_s"] = benchmark::Counter(double(blocks) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    remote->stop();
    ks::RemoteProUploader::setOpenFileChooser({});
    fs::remove_all(path.parent_path());
}
// Wall time is needed because this thread mostly sleeps while the upload runs.
BENCHMARK(BM_RemoteProMusicUpload)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
