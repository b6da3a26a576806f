#include "export/ZpoiGenerator.h"

#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "formats/DataCache.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "fw/Log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace ks {

namespace {

// Gap runs only get split once they would need four digits, which the compiler cannot read.
constexpr int kLongestGapRun = 999;

void appendNumber(std::string& text, int64_t n)
{
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof(digits), n);
    text.append(digits, r.ptr);
}

void appendLine(std::string& text, char command, int64_t n)
{
    text += '*';
    text += command;
    appendNumber(text, n);
    text += '\n';
}

void appendHex(std::string& text, uint8_t r, uint8_t g, uint8_t b)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const char hex[8] = {'0', 'x', kDigits[r >> 4], kDigits[r & 15], kDigits[g >> 4], kDigits[g & 15],
                         kDigits[b >> 4], kDigits[b & 15]};
    text.append(hex, sizeof(hex));
}

int64_t roundHalfAway(double v)
{
    return int64_t(std::round(v));
}

} // namespace

PlayRange PlayRange::current()
{
    return PlayRange{showStartTime, showEndTime, isRepeat};
}

ZpoiGenerator::ZpoiGenerator()
    : range(PlayRange::current()), run(std::make_shared<RunState>())
{
}

ZpoiGenerator::ZpoiGenerator(std::shared_ptr<TrackGroup> group)
    : ZpoiGenerator()
{
    trackGroup = std::move(group);
}

ZpoiGenerator::~ZpoiGenerator() = default;

int ZpoiGenerator::ledCount(const DeviceSegment& segment)
{
    return segment.indexMap.empty() ? segment.resolution : int(segment.indexMap.size());
}

std::string ZpoiGenerator::colorToHex(uint8_t red, uint8_t green, uint8_t blue)
{
    std::string text;
    appendHex(text, red, green, blue);
    return text;
}

std::string ZpoiGenerator::getZpoiData(const std::vector<std::shared_ptr<ElementData>>& elements,
                                       const DeviceSegment& segment)
{
    return getZpoiData(elements, segment, PlayRange::current());
}

std::string ZpoiGenerator::getZpoiData(const std::vector<std::shared_ptr<ElementData>>& elements,
                                       const DeviceSegment& segment, const PlayRange& showRange)
{
    if (elements.empty()) {
        pushStatusMessage("The track does not contain images", false);
        return {};
    }
    KS_LOG_I("Generating Zpoi data for device: " << segment.resolution);
    if (cache) {
        cache->progress = 0;
    }
    setStatusProgressCaption("Composing...");
    lineCount = 1;

    std::string body = "*G2250\n";
    ++lineCount;
    const size_t count = elements.size();
    for (size_t i = 0; i < count; ++i) {
        if (stopRequested()) {
            if (cache)
                cache->progress = -1;
            return {};
        }
        body += getGapData(elements[i]->startTime, i == 0 ? showRange.start : elements[i - 1]->endTime, segment);
        body += getImageData(elements[i], segment);
        const int progress = int(float(i) * 100.0f / float(count));
        if (cache) {
            cache->progress = progress;
        }
        if (exportMode) {
            pushStatusMessage("Composing... " + std::to_string(progress) + "%", true);
        }
    }
    body += getGapData(showRange.end, elements.back()->endTime, segment);
    if (showRange.repeat) {
        body += "*J0\n";
        ++lineCount;
    }

    const bool pixel = segment.hardware.isZpoi();
    ++lineCount; // "*E"
    if (!pixel) {
        ++lineCount; // the top "*X"
    }
    char header[32];
    std::snprintf(header, sizeof(header), "*L%08d\n", lineCount);
    std::string text = header;
    if (!pixel) {
        appendLine(text, 'X', ledCount(segment));
    }
    text += body;
    text += "*E\n";
    if (cache) {
        cache->progress = -1;
    }
    return text;
}

std::string ZpoiGenerator::getGapData(int laterMs, int earlierMs, const DeviceSegment& segment)
{
    if (laterMs <= earlierMs) {
        return {};
    }
    const int n = ledCount(segment);
    const int maxRun = segment.zpoi2 ? kMaxRunZpoi2 : kMaxRun;
    std::string text;
    if (segment.hardware.isZpoi()) {
        appendLine(text, 'X', n);
        ++lineCount;
    }
    text += "*P1000\n";
    const int64_t length = int64_t(std::floor((double(laterMs) - double(earlierMs)) * 1000.0 / 1000.0));
    appendLine(text, 'Z', length < 2 ? 1 : length);
    lineCount += 2;

    auto blackRun = [&](int run) {
        text += '*';
        appendNumber(text, run);
        text += ",0x000000\n";
        ++lineCount;
    };
    if (n >= kMaxRun + 1) {
        blackRun(kMaxRun);
        int rest = n - kMaxRun;
        if (rest > kLongestGapRun) {
            for (; rest > maxRun; rest -= maxRun) {
                blackRun(maxRun);
            }
        }
        blackRun(rest);
    } else {
        blackRun(n);
    }
    text += "*K\n";
    ++lineCount;
    return text;
}

std::string ZpoiGenerator::getImageData(const std::shared_ptr<ElementData>& data, const DeviceSegment& segment)
{
    const double d = (double(data->endTime) - double(data->startTime)) * 1000.0;
    int64_t z = exportColumnCount(data->startTime, data->endTime, data->limitedMicroS);
    int64_t t = roundHalfAway(d / double(z) * 256.0);
    if (z == 1 && double(t) > kLongestFinePeriod) {
        // A single long column becomes columns of at most 62.5 ms.
        z = int64_t(std::ceil(d / 62500.0));
        t = roundHalfAway(d / double(z) * 256.0);
    }

    const Surface& surface = data->surface;
    const int w = surface.getWidth();
    const int h = surface.getHeight();
    std::string text;
    if (segment.hardware.isZpoi()) {
        appendLine(text, 'X', data->ledIndexes.empty() ? std::min(ledCount(segment), h) : int(data->ledIndexes.size()));
        ++lineCount;
    }
    if (double(t) > kLongestFinePeriod) {
        appendLine(text, 'P', roundHalfAway(d / double(z)));
    } else {
        appendLine(text, 'p', t);
    }
    appendLine(text, 'Z', z);
    lineCount += 2;

    text += getColumnData(surface, segment, 0, int(std::min<int64_t>(w, z)), &data->ledIndexes, data->ledIndexBase);

    const int64_t spacing = data->spacingColumns;
    if (spacing > 0 && w < z) {
        appendLine(text, 'S', w + spacing <= z ? spacing : z - w);
        ++lineCount;
    }
    text += "*K\n";
    ++lineCount;
    return text;
}

std::string ZpoiGenerator::getColumnData(const Surface& surface, const DeviceSegment& segment, int firstColumn,
                                         int endColumn, const std::vector<int32_t>* ledIndexes, int32_t ledIndexBase)
{
    const int w = surface.getWidth();
    const int h = surface.getHeight();
    if (w <= 0 || h <= 0) {
        return {};
    }
    const bool ownList = ledIndexes && !ledIndexes->empty();
    const std::vector<int32_t>& map = ownList ? *ledIndexes : segment.indexMap;
    const int p = ownList ? ledIndexBase : segment.indexMapParam;
    const int maxRun = segment.zpoi2 ? kMaxRunZpoi2 : kMaxRun;

    int offset = 0;
    if (!map.empty() && segment.hardware.isZpoi()) {
        const int n = ownList ? int(ledIndexes->size()) : ledCount(segment);
        if (h < n) {
            offset = n % h;
        } else if (h < segment.resolution) {
            offset = segment.resolution % h;
        }
    }
    const int leds = map.empty() ? h - p : std::min(int(map.size()), h);

    // Picture row shown by LED k.
    auto rowOf = [&](int k) {
        int row = map.empty() ? h - 1 - p - k : (map[size_t(leds - 1 - k)] + offset) % h;
        return std::clamp(row, 0, h - 1);
    };

    const int bpp = surface.getPixelBytes();
    const bool alpha = surface.hasAlpha();
    const uint8_t* pixels = surface.getData();
    const size_t rowBytes = surface.getRowBytes();

    std::string text;
    auto writeRun = [&](int run, const uint8_t* px) {
        while (run > 0) {
            const int part = std::min(run, maxRun);
            text += '*';
            appendNumber(text, part);
            text += ',';
            appendHex(text, px[0], px[1], px[2]);
            text += '\n';
            ++lineCount;
            run -= part;
        }
    };

    for (int column = firstColumn; column < endColumn; ++column) {
        const int x = std::clamp(column, 0, w - 1);
        const uint8_t* runPixel = nullptr;
        int run = 0;
        for (int k = 0; k < leds; ++k) {
            const uint8_t* px = pixels + size_t(rowOf(k)) * rowBytes + size_t(x) * size_t(bpp);
            const bool same = runPixel && px[0] == runPixel[0] && px[1] == runPixel[1] && px[2] == runPixel[2] &&
                              (!alpha || px[3] == runPixel[3]);
            if (same) {
                ++run;
                continue;
            }
            if (runPixel) {
                writeRun(run, runPixel);
            }
            runPixel = px;
            run = 1;
        }
        if (runPixel) {
            writeRun(run, runPixel);
        }
    }
    return text;
}

} // namespace ks
