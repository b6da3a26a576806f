// A 100 KB QSF show through the remote uploader and a simulated remote at 115200 baud. Every
// block costs one command and one reply, and the loop's 10 ms read pass bounds each round trip;
// hex text doubles the bytes on the line. Counters: show bytes per second, and that rate against
// the line rate (11520 bytes a second) halved for hex.
#include "comm/AbstractSerial.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteUploader.h"
#include "comm/remote/RqFirmware.h"
#include "formats/DataCache.h"
#include "formats/QsfCommand.h"
#include "sim/RemoteSim.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

void BM_QsfUploadThroughRemote(benchmark::State& state)
{
    ks::QsfCommandList list;
    list.name = "Bench";
    // 8534 records of 12 bytes: just over 100 KB.
    for (uint32_t i = 0; i < 8534; ++i)
        list.commands.push_back({0x53435000 + i, i * 3, 0x42000000 + i});
    auto cache = std::make_shared<ks::RqCache>(ks::DeviceSegment(), 0);
    cache->setQsfData(list);
    const double bytes = double(list.commands.size() * 12);

    ks::sim::RemoteSim sim;
    sim.peer().setLineRate(115200);
    ks::sim::RemoteSim::Prop prop;
    prop.address = "0x2a";
    prop.listLine = "GRP>R:s;DA:2a;FL:IG---+";
    prop.productId = "K101";
    prop.totalMemory = 1 << 20;
    prop.freeMemory = 1 << 20;
    sim.addProp(prop);
    auto serial = ks::AbstractSerial::makePort(sim.path());
    auto remote = std::make_shared<ks::RemoteDevice>(serial, nullptr, ks::RemoteType::New);
    remote->rqFirmware->firmwareDate = 20210803;
    remote->slaveList->update({ks::RemoteCmdLine(prop.listLine)});
    auto slave = remote->slaveList->getSlaves(false).at(0);
    slave->mainVariables->setProductId("K101");

    for (auto _ : state) {
        remote->uploader->uploadQsfSequence(slave, 0, cache);
        while (remote->uploader->uploading)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (sim.prop("0x2a")->file.size() != list.commands.size() * 12)
            state.SkipWithError("the file did not arrive");
    }
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
    state.counters["show_bytes_per_s"] = benchmark::Counter(bytes * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["share_of_hex_line_rate"] =
        benchmark::Counter(bytes * double(state.iterations()) / (115200.0 / 10.0 / 2.0), benchmark::Counter::kIsRate);
    remote->stop();
}
BENCHMARK(BM_QsfUploadThroughRemote)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
