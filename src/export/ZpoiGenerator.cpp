/*
 * Composes the show text for a device from element pictures and, on request, feeds it to a
 * compiler while it is still being written. writeZpoiData alternates gap blocks and image blocks
 * in time order; an image block reads its picture through ColumnReader in tiles and turns each
 * column into run lines of equal pixels. TextOut carries the text between these steps and decides
 * whether it is kept or dropped once compiled. lineCount runs through all of them, so whatever
 * appends a line has to count it, because the total goes into the first line of a kept text.
 */
#include "export/ZpoiGenerator.h"

#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "formats/DataCache.h"
#include "formats/ZpoiCompiler.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "utils/LargeBuffer.h"
#include "fw/Log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace ks {

namespace {

// Gap runs only get split once they would need four digits, which the compiler cannot read.
constexpr int kLongestGapRun = 999;
// A compiler fed while the text is written gets chunks of about this size: small enough to stay
// in the cache, large enough that feeding costs nothing.
constexpr size_t kPassBytes = 64 * 1024;
// Picture columns are gathered a tile at a time, the tile read row by row in memory order.
constexpr size_t kTileBytes = 128 * 1024;
// Caps the tile for short strips, where the byte limit alone would allow far more columns.
constexpr int kMaxTileColumns = 128;
// The "*L" line of a show text; its eight digits are filled in once the text is complete.
constexpr std::string_view kCountLine = "*L00000000\n";

void appendNumber(std::string& text, int64_t n)
{
    // The longest 64-bit number takes 20 characters with its sign, so the conversion cannot run
    // out of room.
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof(digits), n);
    text.append(digits, r.ptr);
}

void appendLine(std::string& text, char command, int64_t n)
{
    char line[32] = {'*', command};
    // The conversion stops one byte before the end of the buffer, which leaves room for the line
    // feed.
    char* end = std::to_chars(line + 2, line + sizeof(line) - 1, n).ptr;
    *end++ = '\n';
    text.append(line, end);
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes exactly eight characters without a terminating zero and returns the place behind them.
char* writeHex(char* to, uint8_t r, uint8_t g, uint8_t b)
{
    *to++ = '0';
    *to++ = 'x';
    *to++ = kHexDigits[r >> 4];
    *to++ = kHexDigits[r & 15];
    *to++ = kHexDigits[g >> 4];
    *to++ = kHexDigits[g & 15];
    *to++ = kHexDigits[b >> 4];
    *to++ = kHexDigits[b & 15];
    return to;
}

int64_t roundHalfAway(double v)
{
    // Halves go away from zero, so 2.5 becomes 3.
    return int64_t(std::round(v));
}

// Run lines of picture columns, gathered in a local buffer and appended to the text in bulk.
class RunLines {
public:
    RunLines(std::string& text, int maxRun) : text(text), maxRun(maxRun) {}
    // Lines still in the buffer reach the text at the latest here, so the text must outlive this
    // object.
    ~RunLines() { flush(); }

    // `count` pixels of `pixel` (red in the low byte); returns the lines written.
    int add(int count, uint32_t pixel)
    {
        // The colour is the same for every part of a split run, so its hex form is made once.
        char hex[8];
        writeHex(hex, uint8_t(pixel), uint8_t(pixel >> 8), uint8_t(pixel >> 16));
        int lines = 0;
        // With a maxRun of 100, a count of 250 gives lines of 100, 100 and 50 and returns 3. A
        // count of 0 writes nothing.
        while (count > 0) {
            const int part = std::min(count, maxRun);
            // Room for the longest possible line is secured first, so the writes below need no
            // checks of their own.
            if (used + kLongestLine > sizeof(buffer)) {
                flush();
            }
            char* to = buffer + used;
            *to++ = '*';
            to = std::to_chars(to, to + 11, part).ptr;
            *to++ = ',';
            std::memcpy(to, hex, sizeof(hex));
            to += sizeof(hex);
            *to++ = '\n';
            used = size_t(to - buffer);
            count -= part;
            ++lines;
        }
        return lines;
    }

    void flush()
    {
        text.append(buffer, used);
        // With the count back at 0, a second flush, such as the one in the destructor, appends
        // nothing.
        used = 0;
    }

private:
    // A star, up to 11 characters for an int, a comma, eight of colour and a line feed.
    static constexpr size_t kLongestLine = 1 + 11 + 1 + 8 + 1;
    std::string& text;
    const int maxRun;
    char buffer[8192];
    size_t used = 0;
};

// The pixels that the LEDs of a segment show in the columns of a picture.
class ColumnReader {
public:
    // Works out once which picture row each LED shows, so that gather only copies pixels. A
    // picture without width or height leaves the list empty; ledCount is then 0 and the callers
    // skip it.
    ColumnReader(const Surface& surface, const DeviceSegment& segment, const std::vector<int32_t>* ledIndexes,
                 int32_t ledIndexBase)
        : surface(surface)
    {
        const int w = surface.getWidth();
        const int h = surface.getHeight();
        if (w <= 0 || h <= 0) {
            return;
        }
        // An element's own LED list, if it has entries, replaces the map of the segment.
        const bool ownList = ledIndexes && !ledIndexes->empty();
        const std::vector<int32_t>& map = ownList ? *ledIndexes : segment.indexMap;
        const int p = ownList ? ledIndexBase : segment.indexMapParam;
        int offset = 0;
        if (!map.empty() && segment.hardware.isZpoi()) {
            const int n = ownList ? int(ledIndexes->size()) : ZpoiGenerator::ledCount(segment);
            // A picture with fewer rows than there are LEDs gets a shift: 60 rows for 100 listed
            // LEDs give 100 % 60 = 40, added to each map entry before it wraps at the picture
            // height.
            if (h < n) {
                offset = n % h;
            } else if (h < segment.resolution) {
                offset = segment.resolution % h;
            }
        }
        // Without a map, p rows at the bottom are left out. With one, no more LEDs are read than
        // the picture has rows.
        const int leds = map.empty() ? h - p : std::min(int(map.size()), h);
        // Picture row shown by each LED, the first LED first.
        for (int k = 0; k < leds; ++k) {
            // Both ways run backwards. Without a map and with p = 0, a picture of 100 rows gives
            // LED 0 row 99 and LED 99 row 0; with a map, its last used entry comes first.
            const int row = map.empty() ? h - 1 - p - k : (map[size_t(leds - 1 - k)] + offset) % h;
            // Keeps an entry outside the picture from leading gather to memory beyond it.
            rows.push_back(std::clamp(row, 0, h - 1));
        }
    }

    int ledCount() const { return int(rows.size()); }

    // Columns [first, first + n), clamped into the picture, into `tile` LED by LED: the pixel
    // of LED k in column first + c at k x n + c, packed as red, green, blue and alpha (255
    // without an alpha channel) from the low byte up. The picture is read in memory order.
    void gather(uint32_t* tile, int first, int n) const
    {
        // The pixel size is settled once here, as a template argument, and not again for each
        // pixel.
        if (surface.hasAlpha()) {
            gather<4>(tile, first, n);
        } else {
            gather<3>(tile, first, n);
        }
    }

private:
    template <size_t kBytes>
    static uint32_t pack(const uint8_t* px)
    {
        const uint32_t alpha = kBytes == 4 ? uint32_t(px[kBytes - 1]) << 24 : 0xFF000000u;
        return uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16 | alpha;
    }

    template <size_t kBytes>
    void gather(uint32_t* tile, int first, int n) const
    {
        const uint8_t* pixels = surface.getData();
        const size_t rowBytes = surface.getRowBytes();
        const int w = surface.getWidth();
        // When all requested columns lie inside the picture, the pointer just steps along the row;
        // only otherwise is each column clamped to the nearest edge.
        const bool inside = first >= 0 && first + n <= w;
        for (const int row : rows) {
            // Rows are found through the row stride, since a row may take more bytes than its
            // pixels.
            const uint8_t* from = pixels + size_t(row) * rowBytes;
            if (inside) {
                from += size_t(first) * kBytes;
                for (int c = 0; c < n; ++c, from += kBytes) {
                    tile[c] = pack<kBytes>(from);
                }
            } else {
                for (int c = 0; c < n; ++c) {
                    tile[c] = pack<kBytes>(from + size_t(std::clamp(first + c, 0, w - 1)) * kBytes);
                }
            }
            // The next LED starts n entries further on, so the tile is packed by the columns
            // requested and not by its full capacity.
            tile += n;
        }
    }

    // Held by reference: the surface has to outlive the reader.
    const Surface& surface;
    std::vector<int> rows;
};

// Columns and period (1/256 microsecond) of an element's image block.
struct ImageTiming {
    double durationMicroS = 0.0;
    int64_t columns = 1;
    int64_t period = 0;
};

// Divides the element's time among its columns. An element of 500 ms with one column has a period
// of 500000 x 256 = 128000000. If that is above kLongestFinePeriod, it becomes ceil(500000 /
// 62500) = 8 columns with a period of 16000000 each.
ImageTiming imageTiming(const ElementData& data)
{
    ImageTiming t;
    const double d = (double(data.endTime) - double(data.startTime)) * 1000.0;
    t.durationMicroS = d;
    t.columns = exportColumnCount(data.startTime, data.endTime, data.limitedMicroS);
    t.period = roundHalfAway(d / double(t.columns) * 256.0);
    if (t.columns == 1 && double(t.period) > ZpoiGenerator::kLongestFinePeriod) {
        // A single long column becomes columns of at most 62.5 ms.
        t.columns = int64_t(std::ceil(d / 62500.0));
        t.period = roundHalfAway(d / double(t.columns) * 256.0);
    }
    return t;
}

// About the size of a show text, from a few columns of each picture: the room to reserve.
size_t estimateTextSize(const std::vector<std::shared_ptr<ElementData>>& elements, const DeviceSegment& segment)
{
    constexpr int kSamples = 8;
    const int maxRun = segment.zpoi2 ? ZpoiGenerator::kMaxRunZpoi2 : ZpoiGenerator::kMaxRun;
    // Header, gap blocks and the lines around every picture.
    double bytes = 64.0 + double(elements.size() + 1) * (64.0 + 16.0 * double(ZpoiGenerator::ledCount(segment) / 136 + 1));
    std::vector<uint32_t> column;
    for (const auto& data : elements) {
        const ColumnReader reader(data->surface, segment, &data->ledIndexes, data->ledIndexBase);
        const int leds = reader.ledCount();
        // Counts only columns that will be written: those the picture has and the timing leaves
        // room for.
        const int64_t columns = std::min<int64_t>(data->surface.getWidth(), imageTiming(*data).columns);
        if (leds <= 0 || columns <= 0) {
            continue;
        }
        column.resize(size_t(leds));
        const int samples = int(std::min<int64_t>(columns, kSamples));
        double sampled = 0.0;
        for (int i = 0; i < samples; ++i) {
            // Spreads the samples evenly: of 80 columns it reads 0, 10, 20 and so on up to 70.
            reader.gather(column.data(), int(columns * i / samples), 1);
            int start = 0;
            // Runs one step past the last LED so that the final run is counted too; the k == leds
            // test comes first and keeps the index inside the column.
            for (int k = 1; k <= leds; ++k) {
                if (k == leds || column[size_t(k)] != column[size_t(start)]) {
                    const int run = k - start;
                    // Full lines of the longest run and the rest: "*", digits, ",0x" RRGGBB, line feed.
                    sampled += double(run / maxRun) * 15.0 + (run % maxRun > 0 ? 14.0 : 0.0);
                    start = k;
                }
            }
        }
        // Scales the sampled bytes up to all columns. The result only sizes reservations, so a
        // wrong guess costs memory or time but does not change the text.
        bytes += sampled * double(columns) / double(samples);
    }
    return size_t(bytes);
}

} // namespace

// Hands the compiler the text it has not seen yet. Less than kPassBytes is held back unless all is
// set, which the end of the show needs. A kept text moves the passed mark forward; otherwise the
// text is cleared and the mark stays at 0. Without a compiler the text simply grows.
void ZpoiGenerator::TextOut::pass(bool all)
{
    if (!compiler) {
        return;
    }
    const size_t pending = text.size() - passed;
    if (pending == 0 || (!all && pending < kPassBytes)) {
        return;
    }
    compiler->feed(std::string_view(text).substr(passed));
    if (keep) {
        passed = text.size();
    } else {
        text.clear();
    }
}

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
    // A segment with an index map has as many LEDs as the map has entries, whatever its resolution
    // says.
    return segment.indexMap.empty() ? segment.resolution : int(segment.indexMap.size());
}

std::string ZpoiGenerator::colorToHex(uint8_t red, uint8_t green, uint8_t blue)
{
    char hex[8];
    writeHex(hex, red, green, blue);
    return std::string(hex, sizeof(hex));
}

std::string ZpoiGenerator::getZpoiData(const std::vector<std::shared_ptr<ElementData>>& elements,
                                       const DeviceSegment& segment)
{
    return getZpoiData(elements, segment, PlayRange::current());
}

std::string ZpoiGenerator::getZpoiData(const std::vector<std::shared_ptr<ElementData>>& elements,
                                       const DeviceSegment& segment, const PlayRange& showRange)
{
    TextOut out;
    // No elements or a requested stop give an empty string, never a partial show.
    if (!writeZpoiData(out, elements, segment, showRange)) {
        return {};
    }
    return std::move(out.text);
}

// Composes and compiles in one pass. The text is kept whole only if the caller asks for it;
// otherwise it is thrown away chunk by chunk. When composing fails, the returned data, the text
// and the outcome are all reset to empty.
std::string ZpoiGenerator::compileZpoiData(const std::vector<std::shared_ptr<ElementData>>& elements,
                                           const DeviceSegment& segment, const PlayRange& showRange,
                                           std::string* text, ZpoiCompileOutcome* outcome)
{
    ZpoiCompiler compiler;
    TextOut out;
    out.compiler = &compiler;
    out.keep = text != nullptr;
    const bool written = writeZpoiData(out, elements, segment, showRange);
    if (text) {
        *text = written ? std::move(out.text) : std::string();
    }
    if (!written) {
        if (outcome) {
            *outcome = {};
        }
        return {};
    }
    // Has to come after the last feed and before the outcome and the output are read.
    compiler.finish();
    if (outcome) {
        *outcome = compiler.outcome();
    }
    return std::move(compiler.output);
}

bool ZpoiGenerator::writeZpoiData(TextOut& out, const std::vector<std::shared_ptr<ElementData>>& elements,
                                  const DeviceSegment& segment, const PlayRange& showRange)
{
    if (elements.empty()) {
        pushStatusMessage("The track does not contain images", false);
        return false;
    }
    KS_LOG_I("Generating Zpoi data for device: " << segment.resolution);
    if (cache) {
        cache->progress = 0;
    }
    setStatusProgressCaption("Composing...");
    // Starts at 1 because the count line itself is included.
    lineCount = 1;

    const bool pixel = segment.hardware.isZpoi();
    const size_t expected = estimateTextSize(elements, segment);
    // A kept text gets a quarter more than the estimate, while one dropped in passes needs little
    // more than a single chunk.
    if (out.keep) {
        utils::reserveLarge(out.text, expected + expected / 4);
    } else {
        out.text.reserve(kPassBytes + kPassBytes / 4);
    }
    if (out.compiler) {
        // Run lines of about 14 characters become at most 6 bytes.
        out.compiler->reserveOutput(expected / 2);
    }
    // A placeholder: the total is not known until the last line is out.
    out.text.append(kCountLine);
    // Here one LED count serves the whole show. For the other hardware the gap and image blocks
    // each write their own.
    if (!pixel) {
        appendLine(out.text, 'X', ledCount(segment));
    }
    out.text += "*G2250\n";
    ++lineCount;
    const size_t count = elements.size();
    for (size_t i = 0; i < count; ++i) {
        // A stop takes effect between elements, and -1 tells readers of the cache that nothing is
        // running.
        if (stopRequested()) {
            if (cache)
                cache->progress = -1;
            return false;
        }
        // Fills the time since the previous element, or since the start of the range for the
        // first. Nothing is written if the two touch or overlap.
        appendGapData(out, elements[i]->startTime, i == 0 ? showRange.start : elements[i - 1]->endTime, segment);
        appendImageData(out, *elements[i], segment);
        out.pass(false);
        // Counts finished elements, so four of them report 0, 25, 50 and 75.
        const int progress = int(float(i) * 100.0f / float(count));
        if (cache) {
            cache->progress = progress;
        }
        if (exportMode) {
            pushStatusMessage("Composing... " + std::to_string(progress) + "%", true);
        }
    }
    // Black from the last element to the end of the range.
    appendGapData(out, showRange.end, elements.back()->endTime, segment);
    if (showRange.repeat) {
        out.text += "*J0\n";
        ++lineCount;
    }
    ++lineCount; // "*E"
    if (!pixel) {
        ++lineCount; // the top "*X"
    }
    out.text += "*E\n";
    out.pass(true);

    // Only a kept text still has its first line to fill in; the compiler has already been fed the
    // zeros. The eight digits start behind "*L", so 42 lines give "*L00000042".
    if (out.keep) {
        char digits[16];
        std::snprintf(digits, sizeof(digits), "%08d", lineCount);
        // Beyond eight digits the count takes the room it needs.
        out.text.replace(2, kCountLine.size() - 3, digits);
    }
    if (cache) {
        cache->progress = -1;
    }
    return true;
}

std::string ZpoiGenerator::getGapData(int laterMs, int earlierMs, const DeviceSegment& segment)
{
    TextOut out;
    appendGapData(out, laterMs, earlierMs, segment);
    return std::move(out.text);
}

// Writes one black column that is shown for as long as the gap lasts. It does nothing unless the
// later time really is later.
void ZpoiGenerator::appendGapData(TextOut& out, int laterMs, int earlierMs, const DeviceSegment& segment)
{
    if (laterMs <= earlierMs) {
        return;
    }
    std::string& text = out.text;
    const int n = ledCount(segment);
    const int maxRun = segment.zpoi2 ? kMaxRunZpoi2 : kMaxRun;
    if (segment.hardware.isZpoi()) {
        appendLine(text, 'X', n);
        ++lineCount;
    }
    text += "*P1000\n";
    // At 1000 microseconds a column, the column count equals the gap in milliseconds: 250 ms gives
    // "*Z250".
    const int64_t length = int64_t(std::floor((double(laterMs) - double(earlierMs)) * 1000.0 / 1000.0));
    appendLine(text, 'Z', length < 2 ? 1 : length);
    lineCount += 2;

    auto blackRun = [&](int run) {
        text += '*';
        appendNumber(text, run);
        text += ",0x000000\n";
        ++lineCount;
    };
    // The first black run is always kMaxRun here, and the condition leaves at least one LED for
    // the rest.
    if (n >= kMaxRun + 1) {
        blackRun(kMaxRun);
        int rest = n - kMaxRun;
        if (rest > kLongestGapRun) {
            // Stops while 1 to maxRun LEDs are left, so the closing run below is never zero.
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
}

std::string ZpoiGenerator::getImageData(const std::shared_ptr<ElementData>& data, const DeviceSegment& segment)
{
    TextOut out;
    appendImageData(out, *data, segment);
    return std::move(out.text);
}

// Writes the LED count where the hardware needs it per block, then the period, the column count,
// the pixels and the spacing. The period must come from the same timing as the column count, since
// imageTiming may have changed both together.
void ZpoiGenerator::appendImageData(TextOut& out, const ElementData& data, const DeviceSegment& segment)
{
    const ImageTiming timing = imageTiming(data);
    const int64_t z = timing.columns;
    const Surface& surface = data.surface;
    const int w = surface.getWidth();
    const int h = surface.getHeight();
    if (segment.hardware.isZpoi()) {
        appendLine(out.text, 'X', data.ledIndexes.empty() ? std::min(ledCount(segment), h) : int(data.ledIndexes.size()));
        ++lineCount;
    }
    // Periods too long for the fine unit of 1/256 microsecond are written as whole microseconds
    // under "P" instead of "p".
    if (double(timing.period) > kLongestFinePeriod) {
        appendLine(out.text, 'P', roundHalfAway(timing.durationMicroS / double(z)));
    } else {
        appendLine(out.text, 'p', timing.period);
    }
    appendLine(out.text, 'Z', z);
    lineCount += 2;

    // Columns beyond the element's time are cut off; a picture with fewer columns is written
    // whole.
    appendColumnData(out, surface, segment, 0, int(std::min<int64_t>(w, z)), &data.ledIndexes, data.ledIndexBase);

    const int64_t spacing = data.spacingColumns;
    if (spacing > 0 && w < z) {
        // The spacing may not run past the element: with 100 columns in all and a picture of 60, a
        // spacing of 30 stays 30, but 50 is cut to 40.
        appendLine(out.text, 'S', w + spacing <= z ? spacing : z - w);
        ++lineCount;
    }
    out.text += "*K\n";
    ++lineCount;
}

std::string ZpoiGenerator::getColumnData(const Surface& surface, const DeviceSegment& segment, int firstColumn,
                                         int endColumn, const std::vector<int32_t>* ledIndexes, int32_t ledIndexBase)
{
    TextOut out;
    appendColumnData(out, surface, segment, firstColumn, endColumn, ledIndexes, ledIndexBase);
    return std::move(out.text);
}

// Gathers a tile of columns, then walks each one from the first LED and writes a line for every
// stretch of equal pixels. Runs do not continue from one column into the next.
void ZpoiGenerator::appendColumnData(TextOut& out, const Surface& surface, const DeviceSegment& segment,
                                     int firstColumn, int endColumn, const std::vector<int32_t>* ledIndexes,
                                     int32_t ledIndexBase)
{
    const ColumnReader reader(surface, segment, ledIndexes, ledIndexBase);
    const int leds = reader.ledCount();
    if (leds <= 0 || firstColumn >= endColumn) {
        return;
    }
    // Each pixel takes four bytes, so 500 LEDs allow 65 columns in a tile, while 200 would allow
    // 163 and are held to 128.
    const int tileColumns = std::clamp(int(kTileBytes / (sizeof(uint32_t) * size_t(leds))), 1, kMaxTileColumns);
    std::vector<uint32_t> tile(size_t(tileColumns) * size_t(leds));
    RunLines lines(out.text, segment.zpoi2 ? kMaxRunZpoi2 : kMaxRun);
    for (int first = firstColumn; first < endColumn; first += tileColumns) {
        const int n = std::min(tileColumns, endColumn - first);
        reader.gather(tile.data(), first, n);
        for (int c = 0; c < n; ++c) {
            const uint32_t* column = tile.data() + c;
            uint32_t pixel = column[0];
            int start = 0;
            for (int k = 1; k < leds; ++k) {
                // The step is n and not tileColumns, because the last tile may be narrower and
                // gather packs it by its real width.
                const uint32_t next = column[size_t(k) * size_t(n)];
                // Compares the packed value with its alpha, although the line written holds only
                // red, green and blue.
                if (next != pixel) {
                    lineCount += lines.add(k - start, pixel);
                    pixel = next;
                    start = k;
                }
            }
            // The loop writes a run only when the next one begins, so the last run of the column
            // is still open here.
            lineCount += lines.add(leds - start, pixel);
        }
        // The buffered lines have to be in the text before pass looks at how much is waiting.
        lines.flush();
        out.pass(false);
    }
}

} // namespace ks
