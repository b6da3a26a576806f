// A show of about 200 KB of pictures uploaded to a simulated file-system pixel prop whose line
// runs at 115200 baud; reported as the share of the line rate the upload achieves.
#include "comm/zpoi/ZpoiRig.h"

#include <benchmark/benchmark.h>

namespace {

// Uploads a set of 13 generated pictures to a simulated prop and compares the bytes it received
// with what the line could carry in that time. Each iteration builds a new rig and show with the
// timing paused, then times the upload until the rig is idle.
constexpr uint32_t baud = 115200;

void BM_ZpoiUpload200KB(benchmark::State& state)
{
    uint32_t seed = 1;
    double bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ks::test::ZpoiRig rig;
        rig.device->initialize();
        rig.sim.peer().setLineRate(baud);
        ks::ZpoiShowData show;
        std::vector<ks::ImageKey> keys;
        for (int i = 0; i < 13; ++i) {
            auto picture = std::make_shared<ks::ZpoiPicture>();
            picture->data = ks::sim::makePictureText(1230, 80, seed);
            // The seed that made the picture also goes into its key and then advances, so neither
            // repeats, even across iterations.
            picture->key.set(seed++, 4 * 1230);
            picture->name = "picture " + std::to_string(i);
            keys.push_back(picture->key);
            show.pictures.push_back(picture);
        }
        // The keys are captured by copy, so the function does not depend on the local list. A
        // picture without an entry in uids makes at() throw.
        show.describe = [keys](const std::map<ks::ImageKey, uint32_t>& uids) {
            std::string text = "{\n\"Picts\" : [\n";
            for (const auto& key : keys)
                text += "{ \"UID1\" : " + std::to_string(uids.at(key)) + ", \"UID2\" : " + std::to_string(key.hash) +
                        " },\n";
            return text + "]\n}\n";
        };
        // Bytes received during initialisation are subtracted later.
        const size_t before = rig.sim.peer().received().size();
        state.ResumeTiming();

        auto start = std::chrono::steady_clock::now();
        rig.device->uploadZpoiSequence(0, "Bench", show);
        rig.waitIdle();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        bytes += static_cast<double>(rig.sim.peer().received().size() - before);
        if (!rig.device->getLastMessage().empty())
            state.SkipWithError(rig.device->getLastMessage().c_str());
        state.ResumeTiming();
    }
    state.counters["bytes"] = bytes / static_cast<double>(state.iterations());
    // 10 bits per byte on an 8N1 line.
    state.counters["lineShare"] = bytes * 10.0 / baud / seconds;
}
BENCHMARK(BM_ZpoiUpload200KB)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

} // namespace
