// Zpoi show text writing and compiling of a 10-minute show on 200 LEDs at 1000 us columns:
// 600,000 columns, 120 million pixels. Reported as pixels per second.
#include "core/ViewState.h"
#include "formats/ZpoiCompiler.h"
#include "export/ZpoiGenerator.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Times the ways from a show's pictures to its text and its compiled binary: text alone, compile
// alone, one after the other, both in one pass, and the binary alone. The benchmarks share one set
// of pictures, built on first use, and set the same show range before they generate, so their
// pixel rates can be compared.
constexpr int kLeds = 200;
constexpr int kElements = 10;
constexpr int kElementMs = 60000;
constexpr int kColumns = kElementMs; // 1000 us each
// Held in 64 bits because it is multiplied by the iteration count: 18 iterations of 120 million
// pixels already pass the 32-bit limit.
constexpr int64_t kPixels = int64_t(kLeds) * kColumns * kElements;

ks::DeviceSegment segment()
{
    return ks::DeviceSegment(kLeds, ks::HardwareParams(1840.0, 1000.0, 96.0f, 2));
}

// Bands of colour that drift with the column, so every column holds a handful of runs.
std::vector<std::shared_ptr<ks::ElementData>> show()
{
    std::vector<std::shared_ptr<ks::ElementData>> elements;
    for (int e = 0; e < kElements; ++e) {
        auto d = std::make_shared<ks::ElementData>();
        d->startTime = e * kElementMs;
        d->endTime = (e + 1) * kElementMs;
        d->limitedMicroS = 1000.0;
        d->outMicroS = 1000.0;
        d->surface = ks::Surface(kColumns, kLeds, false);
        uint8_t* p = d->surface.getData();
        for (int y = 0; y < kLeds; ++y) {
            // One pointer walks the whole surface, 3 bytes a pixel, which relies on rows that
            // follow each other without padding.
            for (int x = 0; x < kColumns; ++x, p += 3) {
                // Bands are 25 LEDs high and shift by one LED every 7 columns. At y = 0 the band
                // is 0 up to x = 174 and 1 from x = 175. A column of 200 LEDs therefore holds 8 or
                // 9 runs. The band stays within 0 to 7, so the colour values below fit a byte, 224
                // being the largest product.
                const int band = ((y + x / 7) / 25) % 8;
                p[0] = uint8_t(band * 32);
                p[1] = uint8_t(255 - band * 32);
                p[2] = uint8_t(e * 20);
            }
        }
        elements.push_back(std::move(d));
    }
    return elements;
}

// The pictures take 36 MB per element, so they are built once and kept until the process ends.
// Callers fetch them before their timed loop, which keeps the building out of the result.
const std::vector<std::shared_ptr<ks::ElementData>>& cachedShow()
{
    static const auto elements = show();
    return elements;
}

// The range is global state, here 0 to 600,000 ms. Each benchmark sets it itself, so none depends
// on which one ran before.
void setRange()
{
    ks::showStartTime = 0;
    ks::showEndTime = kElements * kElementMs;
}

void BM_ZpoiTextWriting(benchmark::State& state)
{
    const auto& elements = cachedShow();
    setRange();
    for (auto _ : state) {
        ks::ZpoiGenerator generator;
        std::string text = generator.getZpoiData(elements, segment());
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_ZpoiCompile(benchmark::State& state)
{
    setRange();
    ks::ZpoiGenerator generator;
    // The text is made once, ahead of the loop, so that the compile alone is timed.
    const std::string text = generator.getZpoiData(cachedShow(), segment());
    for (auto _ : state) {
        ks::ZpoiCompiler compiler(text);
        if (compiler.failed) {
            state.SkipWithError("compile failed");
        }
        benchmark::DoNotOptimize(compiler.output.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

// The text, then its compile: what a generation that keeps both does.
void BM_ZpoiTextThenCompile(benchmark::State& state)
{
    const auto& elements = cachedShow();
    setRange();
    // Unlike in BM_ZpoiCompile, the text is generated inside the loop and its cost counts.
    for (auto _ : state) {
        ks::ZpoiGenerator generator;
        const std::string text = generator.getZpoiData(elements, segment());
        ks::ZpoiCompiler compiler(text);
        if (compiler.failed) {
            state.SkipWithError("compile failed");
        }
        benchmark::DoNotOptimize(compiler.output.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

// Text and binary in one pass, the compiler fed as the text is written.
void BM_ZpoiTextWithBinary(benchmark::State& state)
{
    const auto& elements = cachedShow();
    setRange();
    for (auto _ : state) {
        ks::ZpoiGenerator generator;
        std::string text;
        // Passing the address of text asks for the text as well; BM_ZpoiUploadBinary leaves this
        // argument out. An empty binary is taken as a failed compile.
        const std::string binary = generator.compileZpoiData(elements, segment(), ks::PlayRange::current(), &text);
        if (binary.empty()) {
            state.SkipWithError("compile failed");
        }
        benchmark::DoNotOptimize(binary.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

// Only the binary, as an upload wants it: no text is kept.
void BM_ZpoiUploadBinary(benchmark::State& state)
{
    const auto& elements = cachedShow();
    setRange();
    for (auto _ : state) {
        ks::ZpoiGenerator generator;
        const std::string binary = generator.compileZpoiData(elements, segment(), ks::PlayRange::current());
        if (binary.empty()) {
            state.SkipWithError("compile failed");
        }
        benchmark::DoNotOptimize(binary.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

} // namespace

// Each benchmark repeats until at least one second has been measured.
BENCHMARK(BM_ZpoiTextWriting)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ZpoiCompile)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ZpoiTextThenCompile)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ZpoiTextWithBinary)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ZpoiUploadBinary)->Unit(benchmark::kMillisecond)->MinTime(1.0);
