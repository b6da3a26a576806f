/*
 * Turns a show text of "*" command lines into one binary string, appending as it reads. feed cuts
 * the text into complete lines and iZPOI runs them: pixel runs fill a column, a full column is
 * compressed and appended, a closed image becomes a table record, a full table is appended and
 * indexed, and "*E" writes the rest of the index and the trailer. The state lives in the compiler
 * object, so a show can span several calls. Records and index entries hold positions taken from
 * outLength, which must therefore advance with the bytes appended. After an error reading stops,
 * and finish drops the partial output.
 */
#include "formats/ZpoiCompiler.h"

#include "fw/Log.h"
#include "utils/LargeBuffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <random>

namespace ks {

namespace {

// Each work table has this size because both limits fill it exactly: 128 image records of 32
// bytes, and 1024 column pixels of 4 bytes. Raising kMaxImagesPerTable or kMaxColumnPixels means
// raising this too, or the writes run past the buffers.
constexpr int kTableBytes = 4096;
constexpr uint8_t kClosedMarker = 0xA9;
constexpr uint16_t kTrailerWord = 0x8008;

// Stores the low 16 bits, least significant byte first, by shifting, so the result depends neither
// on the byte order of the host nor on the alignment of `p`. Higher bits are dropped.
void put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int countBits(const uint8_t* bytes, int n)
{
    int bits = 0;
    for (int i = 0; i < n; ++i) {
        bits += __builtin_popcount(bytes[i]);
    }
    return bits;
}

// Guards uidClock, which all compilers in the process share.
std::mutex uidClockMutex;
SequenceUidClock uidClock;

void getClockTime(uint64_t& seconds, uint64_t& nanoseconds)
{
    {
        // The lock is held while the replacement clock runs, so that clock must not make a UID or
        // call setSequenceUidClock itself: the mutex is not recursive.
        std::lock_guard<std::mutex> lock(uidClockMutex);
        if (uidClock) {
            uidClock(seconds, nanoseconds);
            return;
        }
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    seconds = uint64_t(ts.tv_sec);
    nanoseconds = uint64_t(ts.tv_nsec);
}

// Five bits per UID; every thread keeps its own generator so uploads on several threads never race.
uint32_t randomBits()
{
    thread_local std::minstd_rand generator{std::random_device{}()};
    return uint32_t(generator()) & 0x1F;
}

// A line copied into a terminated buffer, so that the C conversions never read into the next line.
struct LineBuffer {
    char text[256];
    size_t size;

    explicit LineBuffer(std::string_view line)
    {
        // Longer lines are cut to 255 characters, which leaves room for the terminator.
        size = line.size() < sizeof(text) - 1 ? line.size() : sizeof(text) - 1;
        std::memcpy(text, line.data(), size);
        text[size] = 0;
    }

    // Reads the number at `pos`; a position past the end gives 0. The copied line keeps its line
    // feed, so a command without a number, such as "*Z", makes strtoul skip that line feed and
    // also return 0.
    uint32_t number(size_t pos, int base = 10) const
    {
        if (pos >= size) {
            return 0;
        }
        return uint32_t(std::strtoul(text + pos, nullptr, base));
    }
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Count and colour of a pixel run line, read as the C conversions read the line's terminated copy.
void readRun(std::string_view raw, uint32_t& pixels, uint32_t& colour)
{
    // Reading past the end gives 0, like the terminator of a C string. raw[1] is read directly
    // because the caller has already seen a digit there.
    auto at = [&](size_t i) { return i < raw.size() ? raw[i] : '\0'; };
    // The count: the digit after "*" and up to two more characters before a comma (a fourth
    // digit stands where the comma belongs), read as far as they are digits.
    size_t last = 1;
    char count[3] = {raw[1], 0, 0};
    if (at(2) != ',' && at(2) != 0) {
        count[1] = at(2);
        last = 2;
        if (at(3) != ',' && at(3) != 0) {
            count[2] = at(3);
            last = 3;
        }
    }
    pixels = 0;
    for (const char c : count) {
        if (c < '0' || c > '9') {
            break;
        }
        pixels = pixels * 10 + uint32_t(c - '0');
    }

    // The colour, two past the count's last character, with automatic base.
    const size_t pos = last + 2;
    if (pos >= raw.size()) {
        colour = 0;
        return;
    }
    // Written lines carry "0x" and six digits: those are read here without copying the line.
    if (raw.size() < sizeof(LineBuffer::text) && at(pos) == '0' && (at(pos + 1) == 'x' || at(pos + 1) == 'X') &&
        hexValue(at(pos + 2)) >= 0) {
        uint32_t value = 0;
        size_t i = pos + 2;
        for (int digit, digits = 0; digits < 8 && (digit = hexValue(at(i))) >= 0; ++i, ++digits) {
            value = value << 4 | uint32_t(digit);
        }
        // Eight digits fill the 32 bits. If a ninth hex digit follows, the value is left to
        // strtoul below instead of being cut here.
        if (hexValue(at(i)) < 0) {
            colour = value;
            return;
        }
    }
    // Anything else (longer numbers, octal, signs, spaces, long lines) as strtoul reads it.
    colour = LineBuffer(raw).number(pos, 0);
}

} // namespace

void setSequenceUidClock(SequenceUidClock clock)
{
    std::lock_guard<std::mutex> lock(uidClockMutex);
    uidClock = std::move(clock);
}

// The UID is 0x20 plus the kind, 0x0C, ten bits of milliseconds with five random bits above them,
// then the seconds, least significant byte first. For 999 ms (0x3E7) byte 2 is 0xE7 and the two
// low bits of byte 3 are 3. The random bits tell apart most UIDs made within the same millisecond.
int makeSequenceUid(std::string& out, int kind)
{
    uint64_t seconds = 0, nanoseconds = 0;
    getClockTime(seconds, nanoseconds);
    const uint32_t ms = uint32_t(nanoseconds / 1000000) % 1000;

    uint8_t uid[8];
    uid[0] = uint8_t(0x20 | (kind & 0x0F));
    uid[1] = 0x0C;
    uid[2] = uint8_t(ms & 0xFF);
    uid[3] = uint8_t(((ms >> 8) & 0x03) | (randomBits() << 2));
    put32(uid + 4, uint32_t(seconds));
    // Bit 7 of byte 3 is still clear here, because the random bits reach only bit 6. Setting it
    // when the count is even gives every UID an odd number of set bits. It has to come after all
    // the other bytes are filled in.
    if (countBits(uid, 8) % 2 == 0) {
        uid[3] |= 0x80;
    }

    const size_t before = out.size();
    try {
        out.append(reinterpret_cast<const char*>(uid), sizeof(uid));
    } catch (const std::exception&) {
        return -2;
    }
    return out.size() == before + sizeof(uid) ? 0 : -3;
}

std::string makeSequenceUid(int kind)
{
    std::string uid;
    makeSequenceUid(uid, kind);
    return uid;
}

// Bytes 1 and 0 come last and are fixed by the kind: for kind 9 the text ends in "0c29". The
// seconds are not part of it.
std::string makeSequenceUidText(int kind)
{
    const std::string uid = makeSequenceUid(kind);
    char text[9];
    std::snprintf(text, sizeof(text), "%02x%02x%02x%02x", uint8_t(uid[3]), uint8_t(uid[2]),
                  uint8_t(uid[1]), uint8_t(uid[0]));
    return text;
}

ZpoiCompiler::ZpoiCompiler(const std::string& text)
{
    if (!text.empty()) {
        // Run lines of about 14 characters become at most 6 bytes.
        reserveOutput(text.size() / 2);
    }
    feed(text);
    finish();
}

ZpoiCompiler::ZpoiCompiler() = default;

void ZpoiCompiler::reserveOutput(size_t bytes)
{
    // Only a hint: without the memory the output grows as it goes.
    utils::reserveLarge(output, bytes);
}

// Lines are compiled straight from the chunk where possible; only a line cut by a chunk border is
// copied. If "*12,0x" is carried and "FF0000\n*E\n" arrives, the first line is completed in
// `carry` and compiled, then "*E" is compiled from the chunk itself.
void ZpoiCompiler::feed(std::string_view chunk)
{
    if (stopped) {
        return;
    }
    if (!carry.empty()) {
        // Without a line feed the carried line is still unfinished, so the whole chunk joins it
        // and nothing is compiled yet.
        const size_t end = chunk.find('\n');
        if (end == std::string_view::npos) {
            carry.append(chunk);
            return;
        }
        carry.append(chunk.substr(0, end + 1));
        chunk.remove_prefix(end + 1);
        compileLines(carry);
        carry.clear();
    }
    const size_t last = chunk.rfind('\n');
    if (last != std::string_view::npos) {
        compileLines(chunk.substr(0, last + 1));
        chunk.remove_prefix(last + 1);
    }
    if (!stopped) {
        carry.assign(chunk);
    }
}

void ZpoiCompiler::compileLines(std::string_view lines)
{
    if (stopped || lines.empty()) {
        return;
    }
    input = lines;
    resultCode = iZPOI(*this, output);
    // The view points into the caller's chunk or into `carry`, neither of which is sure to outlast
    // this call, so it is dropped at once.
    input = {};
    if (resultCode != 0 || endSeen) {
        stopped = true;
    }
}

// A text without a single complete line never starts iZPOI and so counts as empty, not as failed.
// Once started, the show is kept only if "*E" was reached with result code 0.
void ZpoiCompiler::finish()
{
    stopped = true;
    carry.clear();
    imageTable.reset();
    columnBuffer.reset();
    compressBuffer.reset();
    if (!started) {
        return; // nothing to compile is not a failure
    }
    if (resultCode != 0 || !endSeen) {
        failed = true;
        output.clear();
    }
}

ZpoiCompiler::~ZpoiCompiler() = default;

// Hue is in steps of two degrees. Each branch picks the primary or secondary colour to count from
// and takes `diff` as middle minus smallest component, so the rounded divisions work on values
// that are not negative. For 0xFF8000 base is 0, diff 128 and d 255: hue is (3840 + 127) / 255 =
// 15, saturation 255, value 255, packed as 0xFFFF0F.
uint32_t ZpoiCompiler::rgbToHsv(uint32_t rgb)
{
    const int r = int(rgb >> 16 & 0xFF);
    const int g = int(rgb >> 8 & 0xFF);
    const int b = int(rgb & 0xFF);
    int max, min, base, diff, sign;
    if (r < g) {
        if (g < b) { // B max, R min
            max = b, min = r, base = 120, diff = g - r, sign = -1;
        } else if (r < b) { // G max, R min
            max = g, min = r, base = 60, diff = b - r, sign = 1;
        } else { // G max, B min
            max = g, min = b, base = 60, diff = r - b, sign = -1;
        }
    } else {
        if (r < b) { // B max, G min
            max = b, min = g, base = 120, diff = r - g, sign = 1;
        } else if (g < b) { // R max, G min
            max = r, min = g, base = 180, diff = b - g, sign = -1;
        } else { // R max, B min
            max = r, min = b, base = 0, diff = g - b, sign = 1;
        }
    }
    const int d = max - min;
    // Greys and black have no hue, and both divisions below would divide by zero.
    if (max == 0 || d == 0) {
        return uint32_t(max) << 16;
    }
    const int saturation = (255 * d + max / 2) / max;
    int hue = base + sign * ((30 * diff + d / 2) / d);
    // Reds with slightly more blue than green can round up to 180: 0xFF0001 gives 180 - 0, which
    // has to wrap to 0 to stay in range.
    if (hue >= 180) {
        hue -= 180;
    }
    return uint32_t(hue) | uint32_t(saturation) << 8 | uint32_t(max) << 16;
}

// A group is a 16-bit literal count, that many 3-byte pixels, a run length byte and, if that is
// not 0, the repeated pixel. 80 equal pixels become one group of 2 + 1 + 3 = 6 bytes instead of
// 243 in the plain form. When 0 is returned, `out` may already hold some groups and must be
// ignored.
int ZpoiCompiler::compressColumn(const uint32_t* pixels, int count, uint8_t* out, int outSize)
{
    int size = 0;
    // One group: literals [from, from + literals), then `run` copies of pixels[runAt].
    auto emit = [&](int from, int literals, int run, int runAt) -> bool {
        // The run length is one byte, so longer runs are split: 300 becomes 255 and 45, the second
        // group without literals. The loop body runs at least once, so that literals with no run
        // after them are written too.
        do {
            const int part = run > 255 ? 255 : run;
            const int need = 2 + 3 * literals + 1 + (part > 0 ? 3 : 0);
            if (size + need > outSize) {
                return false;
            }
            put16(out + size, uint32_t(literals));
            size += 2;
            for (int i = 0; i < literals; ++i) {
                const uint32_t p = pixels[from + i];
                out[size++] = uint8_t(p);
                out[size++] = uint8_t(p >> 8);
                out[size++] = uint8_t(p >> 16);
            }
            out[size++] = uint8_t(part);
            if (part > 0) {
                const uint32_t p = pixels[runAt];
                out[size++] = uint8_t(p);
                out[size++] = uint8_t(p >> 8);
                out[size++] = uint8_t(p >> 16);
            }
            run -= part;
            literals = 0;
        } while (run > 0);
        return true;
    };

    if (count <= 0) {
        return 0;
    }
    int literalStart = 0;
    int runStart = -1;
    for (int i = 1; i < count; ++i) {
        if (pixels[i] == pixels[i - 1]) {
            if (runStart < 0) {
                runStart = i - 1;
            }
            continue;
        }
        // In mid-column a run costs 6 bytes: its pixel, its length and the literal count of the
        // next group. Two equal pixels cost the same 6 bytes as literals, so a run pays off only
        // from three on; shorter ones stay in the pending literals.
        if (runStart >= 0 && i - runStart >= 3) {
            if (!emit(literalStart, runStart - literalStart, i - runStart, runStart)) {
                return 0;
            }
            literalStart = i;
        }
        runStart = -1;
    }
    // At the end of the column no further group follows, so here even a run of two is shorter than
    // two literals.
    const bool ok = runStart >= 0
        ? emit(literalStart, runStart - literalStart, count - runStart, runStart)
        : emit(literalStart, count - literalStart, 0, 0);
    return ok ? size : 0;
}

int ZpoiCompiler::initTables()
{
    imageTable.reset(new (std::nothrow) uint8_t[kTableBytes]);
    columnBuffer.reset(new (std::nothrow) uint32_t[kTableBytes / 4]);
    compressBuffer.reset(new (std::nothrow) uint8_t[kTableBytes]);
    if (!imageTable || !columnBuffer || !compressBuffer) {
        return -1;
    }
    std::memset(imageTable.get(), 0, kTableBytes);
    std::memset(columnBuffer.get(), 0, kTableBytes);
    std::memset(compressBuffer.get(), 0, kTableBytes);
    return 0;
}

// Turns a failed string allocation into a return code, so that no exception passes through the
// compile.
int ZpoiCompiler::appendBytes(const void* data, size_t size)
{
    try {
        sink->append(static_cast<const char*>(data), size);
    } catch (const std::exception&) {
        return -8;
    }
    return 0;
}

// Height, period and start time are copied into the record here, so a later "*X" or period command
// affects only the images opened after it. A `length` of 0 leaves the length to be worked out in
// closeImage.
int ZpoiCompiler::openImage(uint32_t length)
{
    if (height > uint32_t(kMaxColumnPixels)) {
        KS_LOG_W("iZPOI: column of " << height << " pixels is taller than " << kMaxColumnPixels);
        return -5;
    }
    if (tableRecords == 0) {
        std::memset(imageTable.get(), 0, kTableBytes);
    }
    if (tableRecords >= kMaxImagesPerTable) {
        return -1;
    }
    ++tableRecords;
    image = ImageRecord{};
    image.offset = outLength;
    image.height = height;
    image.period = period;
    image.startMs = showMs;
    image.startFrac = showFrac;
    if (length > 0) {
        image.length = length;
    }
    imageOpen = true;
    imageBytes = 0;
    lastColumnLength = 0;
    fill = 0;
    imagePixels = imageSumH = imageSumS = imageSumV = 0;
    return 0;
}

int ZpoiCompiler::addPixels(uint32_t count, uint32_t rgb)
{
    if (!imageOpen) {
        KS_LOG_W("iZPOI:aPx-no img");
        return -1;
    }
    // A run may not cross into the next column: with 70 of 80 pixels filled, a run of 11 is an
    // error, while a run of 10 completes the column. This check also keeps the writes below inside
    // columnBuffer. The sum is made in 64 bits so that it cannot wrap.
    if (uint64_t(fill) + count > image.height) {
        KS_LOG_W("iZPOI:aPx-longer");
        return -2;
    }
    // Shows repeat a few colours over and over: remember the last conversions.
    const uint32_t key = rgb & 0xFFFFFF;
    // The multiplication spreads similar colours over the slots, and its top six bits choose one
    // of 64. A colour that hits an occupied slot replaces its entry, which costs only a new
    // conversion.
    const size_t slot = (key * 0x9E3779B1u) >> (32 - kHsvMemoBits);
    if (hsvMemoKeys[slot] != key) {
        hsvMemoKeys[slot] = key;
        hsvMemoValues[slot] = rgbToHsv(key);
    }
    const uint32_t hsv = hsvMemoValues[slot];
    for (uint32_t i = 0; i < count; ++i) {
        columnBuffer[fill + i] = hsv;
    }
    fill += count;
    imagePixels += count;
    imageSumH += uint64_t(count) * (hsv & 0xFF);
    imageSumS += uint64_t(count) * (hsv >> 8 & 0xFF);
    imageSumV += uint64_t(count) * (hsv >> 16 & 0xFF);
    if (fill >= image.height) {
        const int rc = saveColumn();
        if (rc != 0) {
            KS_LOG_W("iZPOI: save column failed (" << rc << ")");
            return rc;
        }
    }
    return 0;
}

// Appends one column record: the length of the previous record (0 for the first column of an
// image), its own length including these 4 header bytes, then the payload. The back link lets the
// columns be walked from the end. At the maximum height a record has 3 x 1024 + 3 + 4 = 3079
// bytes, so both lengths fit 16 bits.
int ZpoiCompiler::saveColumn()
{
    const int h = int(image.height);
    const int plainSize = 3 * h + 3;
    int payloadSize = compressColumn(columnBuffer.get(), h, compressBuffer.get(), kTableBytes);
    const uint8_t* payload = compressBuffer.get();
    uint8_t plain[3 * kMaxColumnPixels + 3];
    if (payloadSize == 0 || payloadSize > plainSize) {
        // The plain form is an ordinary group, all pixels as literals and a run length of 0, so a
        // reader needs no second format.
        put16(plain, uint32_t(h));
        for (int i = 0; i < h; ++i) {
            const uint32_t p = columnBuffer[i];
            plain[2 + 3 * i] = uint8_t(p);
            plain[3 + 3 * i] = uint8_t(p >> 8);
            plain[4 + 3 * i] = uint8_t(p >> 16);
        }
        plain[2 + 3 * h] = 0;
        payload = plain;
        payloadSize = plainSize;
    }
    const uint32_t recordLength = uint32_t(payloadSize) + 4;
    uint8_t header[4];
    put16(header, lastColumnLength);
    put16(header + 2, recordLength);
    const size_t before = sink->size();
    if (int rc = appendBytes(header, 4); rc != 0) {
        return rc;
    }
    if (int rc = appendBytes(payload, size_t(payloadSize)); rc != 0) {
        return rc;
    }
    if (sink->size() - before != recordLength) {
        KS_LOG_W("Save column failed ? (" << sink->size() - before << " - " << recordLength << ")");
        return -6;
    }
    ++image.columns;
    imageBytes += recordLength;
    lastColumnLength = recordLength;
    fill = 0;
    return 0;
}

// A repeated spacing is only logged; the last value counts.
int ZpoiCompiler::setSpacing(uint32_t value)
{
    if (image.spacingSet) {
        KS_LOG_W("Spacing is already set in the current image @" << lineNumber);
    }
    image.spacing = value;
    image.spacingSet = true;
    return 0;
}

int ZpoiCompiler::closeImage()
{
    if (!imageOpen) {
        KS_LOG_W("Image in ZPOI is broken");
        return -1;
    }
    uint8_t link[2];
    // The image ends with the length of its last column record, continuing the back links of the
    // columns. These two bytes belong to the image and count in outLength.
    put16(link, lastColumnLength);
    if (int rc = appendBytes(link, 2); rc != 0) {
        return rc;
    }
    imageBytes += 2;
    if (image.length == 0) {
        // Without a length from "*Z" the image lasts for its columns plus the spacing: 100 columns
        // and a spacing of 20 give 120 column periods.
        image.length = image.columns + image.spacing;
    }

    uint8_t* rec = imageTable.get() + 32 * (tableRecords - 1);
    std::memset(rec, 0, 32);
    put32(rec, image.offset);
    put16(rec + 4, image.height);
    put16(rec + 6, image.columns);
    put32(rec + 8, image.period);
    put32(rec + 12, image.startMs);
    put16(rec + 16, image.startFrac);
    rec[18] = kClosedMarker;
    put32(rec + 20, image.spacing);
    put32(rec + 24, image.length);

    outLength += imageBytes;
    // A millisecond is 256000 of these units. Period 1000 and length 100 give 100000: 0 ms and a
    // fraction of 100000 x 65536 / 256000 = 25600, in 1/65536 ms. Keeping the fraction stops
    // rounding errors from adding up over many images.
    const uint64_t duration = uint64_t(image.period) * image.length; // 1/256 microsecond
    showMs += uint32_t(duration / 256000);
    showFrac += uint32_t((duration % 256000) * 65536 / 256000);
    // Both summands are below 65536, so a single carry is enough, and the fraction fits the 16
    // bits it has in the records and the trailer.
    if (showFrac >= 65536) {
        showFrac -= 65536;
        ++showMs;
    }
    showLength += image.length;
    ++imageCount;
    showPixels += imagePixels;
    showSumH += imageSumH;
    showSumS += imageSumS;
    showSumV += imageSumV;
    imageOpen = false;

    // A full table is written at once because openImage refuses a 129th record. Tables therefore
    // stand in the output between the images.
    if (tableRecords >= kMaxImagesPerTable && saveImageTable() != 0) {
        return -3;
    }
    return 0;
}

// Appends the collected records and notes the table's position and the start time of its first
// image in a 12-byte index entry. The first 8 entries fill trailer bytes 24 to 119, the next 128
// fill the 1536 bytes of the extended index; together they make the limit of 136 tables.
int ZpoiCompiler::saveImageTable()
{
    if (tablesWritten >= kMaxTables) {
        KS_LOG_W("iZPOI: Too many images = too many tables in the show");
        return -2;
    }
    if (tableRecords == 0) {
        return -3;
    }
    const uint32_t tableOffset = outLength;
    if (int rc = appendBytes(imageTable.get(), size_t(32 * tableRecords)); rc != 0) {
        return rc;
    }
    outLength += uint32_t(32 * tableRecords);

    // tableRecords is reset below, but the bytes of the table stay until openImage starts the next
    // one, so the first record can still be read here. Its bytes 12 to 17 hold the start time.
    const uint8_t* first = imageTable.get();
    uint8_t* entry = tablesWritten < 8 ? trailer + 24 + 12 * tablesWritten
                                       : extendedIndex + 12 * (tablesWritten - 8);
    put32(entry, tableOffset);
    put32(entry + 4, get32(first + 12));
    put16(entry + 8, uint32_t(first[16]) | uint32_t(first[17]) << 8);
    put16(entry + 10, 0);
    if (tablesWritten >= 8) {
        flags |= 2;
    }
    ++tablesWritten;
    tableRecords = 0;
    return 0;
}

// The order matters: saving the last table may add an index entry and set the flag tested next,
// and the trailer must come last because it stores the length of everything before it.
int ZpoiCompiler::finishShow(uint32_t* outSize)
{
    if (tableRecords > 0) {
        if (int rc = saveImageTable(); rc != 0) {
            return rc;
        }
    }
    // The extended index is written at its full size even when only a few of its entries are used.
    if (flags & 2) {
        if (int rc = appendBytes(extendedIndex, kExtendedIndexSize); rc != 0) {
            return rc;
        }
        outLength += kExtendedIndexSize;
    }

    uint32_t average = 0x40000000;
    if (showPixels > 0) {
        const uint32_t avgH = uint32_t(showSumH / showPixels);
        const uint32_t avgS = uint32_t(showSumS / showPixels);
        const uint32_t avgV = uint32_t(showSumV / showPixels);
        // The terms are not masked: 255 x 255 / 100 = 650 spills into the next field, as devices expect.
        average |= (avgV * 255 / 100) << 16 | (avgS * 255 / 100) << 8 | avgH / 2;
    }
    KS_LOG_I("ZPOI show time = " << showMs << "." << showFrac << " ms");

    // Only the fixed fields are set here; bytes 24 to 119 already hold the entries written by
    // saveImageTable and must not be cleared.
    put32(trailer, outLength);
    put32(trailer + 4, showMs);
    put32(trailer + 8, showLength);
    put32(trailer + 12, average);
    put16(trailer + 16, jValue);
    put16(trailer + 18, flags);
    put16(trailer + 20, showFrac);
    put16(trailer + 22, 0);
    put16(trailer + 120, kTrailerWord);
    put16(trailer + 122, imageCount);
    std::memcpy(trailer + 124, "sIOP", 4);
    if (int rc = appendBytes(trailer, kTrailerSize); rc != 0) {
        return rc;
    }
    if (outSize) {
        *outSize = outLength + kTrailerSize;
    }
    return 0;
}

// Parser state is kept in the compiler between calls, so images and even columns may continue in
// the next chunk. Pixel lines outside a "*Z" ... "*K" image open a flat image by themselves, which
// is closed by the next period command or by "*E". The helpers' own error codes are folded into -1
// to -4.
int iZPOI(ZpoiCompiler& c, std::string& output)
{
    using Parse = ZpoiCompiler::Parse;
    c.sink = &output;
    if (!c.started) {
        c.started = true;
        if (c.initTables() != 0) {
            return -1;
        }
        c.state = Parse::None;
        c.lineNumber = 0;
        c.height = 80;
        c.period = 1000;
        // The 8 bytes of the UID, appended below, already count, so offsets are measured from the
        // start of the show.
        c.outLength = 8;
        std::memset(c.trailer, 0, sizeof(c.trailer));
        std::memset(c.extendedIndex, 0, sizeof(c.extendedIndex));
        if (makeSequenceUid(output, ZpoiCompiler::kUidKind) != 0) {
            return -2;
        }
    }

    // Every line of the input ends in a line feed; each is read where it stands.
    const char* next = c.input.data();
    const char* const end = next + c.input.size();
    while (next < end) {
        const char* feed = static_cast<const char*>(std::memchr(next, '\n', size_t(end - next)));
        if (!feed) {
            break;
        }
        const std::string_view raw(next, size_t(feed - next) + 1);
        next = feed + 1;
        // An empty line is an error as well, since its first character is the line feed.
        if (raw[0] != '*') {
            return -3;
        }
        ++c.lineNumber;
        const char command = raw.size() > 1 ? raw[1] : 0;

        if (command >= '0' && command <= '9') {
            uint32_t pixels = 0;
            uint32_t colour = 0;
            readRun(raw, pixels, colour);
            if (c.state == Parse::None) {
                if (c.tableRecords >= ZpoiCompiler::kMaxImagesPerTable || c.openImage(0) != 0) {
                    return -4;
                }
                c.state = Parse::Flat;
            }
            if (c.addPixels(pixels, colour) != 0) {
                return -4;
            }
            continue;
        }

        const LineBuffer line(raw);
        switch (command) {
        case 'G':
            c.gValue = line.number(2);
            break;
        case 'L':
            c.lValue = line.number(2);
            break;
        case 'X':
            c.height = line.number(2);
            break;
        case 'P':
        case 'p':
            // An image has one period for all its columns, so a flat image ends here and the next
            // pixel line opens a new one with the new period. Inside a "*Z" image the new period
            // waits for the next image.
            if (c.state == Parse::Flat) {
                const int rc = c.closeImage();
                c.state = Parse::None;
                if (rc != 0) {
                    KS_LOG_W("iZPOI: split flat image '*" << command << "' failed (" << rc << ") @ " << c.lineNumber);
                    return command == 'P' ? -2 : -4;
                }
            }
            // "P" gives whole microseconds and "p" the stored unit of 1/256 microsecond: "*P1000"
            // and "*p256000" both mean one column per millisecond.
            c.period = command == 'P' ? line.number(2) * 256 : line.number(2);
            break;
        case 'Z':
            // A flat image is not closed by "*Z": a period command has to come between its pixels
            // and the new image.
            if (c.state != Parse::None) {
                KS_LOG_W("iZPOI: new image inside another? @ " << c.lineNumber);
                return -4;
            }
            if (c.openImage(line.number(2)) != 0) {
                return -4;
            }
            c.state = Parse::Image;
            break;
        case 'S':
            if (c.state != Parse::Image) {
                KS_LOG_W("iZPOI: image space outside? @ " << c.lineNumber);
                return -3;
            }
            // Unlike the other numbers, the spacing is read with automatic base: "*S0x10" is 16
            // and "*S010" is 8.
            c.setSpacing(line.number(2, 0));
            break;
        case 'K':
            if (c.state != Parse::Image) {
                KS_LOG_W("iZPOI: end of an image outside? @ " << c.lineNumber);
                return -3;
            }
            if (const int rc = c.closeImage(); rc != 0) {
                KS_LOG_W("iZPOI: close image failed (" << rc << ") @ " << c.lineNumber);
                return -3;
            }
            c.state = Parse::None;
            break;
        case 'J': {
            const uint32_t value = line.number(2);
            // A missing or zero value is stored as 65535, the largest the 16-bit trailer field can
            // hold.
            c.jValue = value == 0 ? 65535 : value;
            break;
        }
        case 'E':
            if (c.state == Parse::Flat) {
                const int rc = c.closeImage();
                c.state = Parse::None;
                if (rc != 0) {
                    KS_LOG_W("iZPOI: Close FLAT image failed " << rc);
                    return -4;
                }
            }
            if (c.state == Parse::Image) {
                // Its columns are already in the output but not in any table: the show would be corrupt.
                KS_LOG_W("iZPOI: end of the show inside an image @ " << c.lineNumber);
                return -4;
            }
            if (c.finishShow(nullptr) != 0) {
                return -4;
            }
            c.endSeen = true;
            // Returns at once, so any lines after "*E" in the same chunk stay unread; endSeen
            // makes compileLines refuse later ones.
            return 0;
        case 'B':
            KS_LOG_W("iZPOI: NOW unsupported *B @ " << c.lineNumber);
            return -3;
        default:
            KS_LOG_W("iZPOI: skip command '" << raw << "' @ line " << c.lineNumber);
            break;
        }
    }
    return 0;
}

} // namespace ks
