#pragma once
// Shows made from a seed for comparing the ways a show text and its binary are produced: pixel
// and radio hardware, LED maps, alpha pictures, spacing, long periods, gaps, overlaps, runs longer
// than the longest run line and columns taller than the compiler takes.
#include "export/ZpoiGenerator.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace ks::test {

struct GeneratedShow {
    DeviceSegment segment;
    PlayRange range;
    std::vector<std::shared_ptr<ElementData>> elements;
};

inline GeneratedShow generatedShow(uint32_t seed)
{
    std::mt19937 random(seed);
    auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    auto chance = [&](int percent) { return pick(0, 99) < percent; };

    static constexpr int kLeds[] = {1, 3, 17, 136, 137, 200, 273, 300, 1030};
    GeneratedShow show;
    const int leds = kLeds[pick(0, int(std::size(kLeds)) - 1)];
    show.segment = DeviceSegment(leds, HardwareParams(1840.0, 1000.0, 96.0f, chance(75) ? 2 : 0));
    show.segment.zpoi2 = chance(20);
    if (chance(25)) {
        // Every other row, backwards, from a base row.
        const int base = pick(0, 2);
        for (int i = leds - 1; i >= base; i -= 2)
            show.segment.indexMap.push_back(i);
        show.segment.indexMapParam = base;
    }

    static constexpr double kColumnMicroS[] = {1000.0, 250.0, 333.3, 62500.0, 100000.0, 0.0};
    static constexpr uint32_t kPalette[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x0A141E, 0xFFFFFF, 0x7F7F7F};
    int32_t time = pick(0, 50);
    show.range.start = time - pick(0, 20);
    const int count = pick(1, 5);
    for (int e = 0; e < count; ++e) {
        auto d = std::make_shared<ElementData>();
        d->startTime = time + (chance(40) ? 0 : pick(-5, 40));
        d->startTime = std::max(d->startTime, show.range.start);
        d->endTime = d->startTime + pick(1, 120);
        time = d->endTime;
        d->limitedMicroS = kColumnMicroS[pick(0, int(std::size(kColumnMicroS)) - 1)];
        d->outMicroS = d->limitedMicroS;
        d->spacingColumns = chance(30) ? pick(1, 30) : 0;
        const int w = pick(1, 40);
        const int h = chance(70) ? leds : pick(1, leds + 10);
        d->surface = Surface(w, h, chance(25));
        uint8_t* p = d->surface.getData();
        const int bytes = d->surface.getPixelBytes();
        // Runs of palette colours with now and then a pixel of noise, an alpha step or a long run.
        uint32_t colour = kPalette[0];
        for (int i = 0; i < w * h; ++i, p += bytes) {
            if (chance(15))
                colour = chance(80) ? kPalette[pick(0, int(std::size(kPalette)) - 1)] : uint32_t(random()) & 0xFFFFFF;
            p[0] = uint8_t(colour >> 16);
            p[1] = uint8_t(colour >> 8);
            p[2] = uint8_t(colour);
            if (bytes == 4)
                p[3] = chance(3) ? 128 : 255;
        }
        if (chance(20)) {
            std::vector<int32_t> own(size_t(pick(1, h + 3)));
            std::iota(own.begin(), own.end(), 0);
            std::shuffle(own.begin(), own.end(), random);
            d->ledIndexes = own;
            d->ledIndexBase = pick(0, 1);
        }
        show.elements.push_back(std::move(d));
    }
    show.range.end = time + (chance(50) ? 0 : pick(1, 300));
    show.range.repeat = chance(50);
    return show;
}

} // namespace ks::test
