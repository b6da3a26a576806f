#pragma once
// Compiles a Zpoi show text into the binary show that first-generation pixel props store:
// a sequence UID, run-length compressed HSV columns per image, 32-byte image records collected
// in tables, an optional extended table index and a 128-byte trailer. Written in the same plain
// procedural shape as the device side that reads it: fixed work tables, integer return codes
// (0 success, negative failure) and diagnostics on stderr.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ks {

// Appends the 8-byte sequence UID of `kind` (0..15) to `out`; 0, or -2/-3 when appending fails.
int makeSequenceUid(std::string& out, int kind);
std::string makeSequenceUid(int kind);
// Bytes 3, 2, 1, 0 of a new UID as eight lower-case hex digits.
std::string makeSequenceUidText(int kind);
// Test seam: the time new UIDs are made from (wall-clock seconds and nanoseconds); an empty
// function restores the system clock.
using SequenceUidClock = std::function<void(uint64_t& seconds, uint64_t& nanoseconds)>;
void setSequenceUidClock(SequenceUidClock clock);

// How a compile ended, as a data cache keeps it beside the compiled show.
struct ZpoiCompileOutcome {
    bool failed = false;
    int resultCode = 0;
};

class ZpoiCompiler;
// Compiles the complete lines of the chunk the compiler is fed into `output`, starting the show
// on the first call; 0 on success, else -1 .. -4.
int iZPOI(ZpoiCompiler& compiler, std::string& output);

class ZpoiCompiler {
public:
    static constexpr int kUidKind = 9;
    static constexpr int kMaxImagesPerTable = 128;
    static constexpr int kMaxTables = 136;
    static constexpr int kMaxColumnPixels = 1024;
    static constexpr int kTrailerSize = 128;
    static constexpr int kExtendedIndexSize = 1536;

    // Compiles the whole text.
    explicit ZpoiCompiler(const std::string& text);
    // A compiler that takes its text in chunks: feed them in order, then finish.
    ZpoiCompiler();
    ~ZpoiCompiler();
    ZpoiCompiler(const ZpoiCompiler&) = delete;
    ZpoiCompiler& operator=(const ZpoiCompiler&) = delete;

    // Compiles the complete lines of `chunk`; a line cut at its end is completed by the next
    // chunk. Lines after "*E" or after an error are not read.
    void feed(std::string_view chunk);
    // Ends the compile: a cut last line is dropped (it is not a line), `failed` is decided and the
    // work tables are released. Feeding afterwards does nothing.
    void finish();
    // Room for `bytes` of output, so that a large show is not copied while it grows.
    void reserveOutput(size_t bytes);

    // The compiled show; empty when the text was empty or the compile failed.
    std::string output;
    // Set when the text could not be compiled into a complete show (error, no "*E"): the partial
    // bytes are dropped so that nothing truncated can ever reach a device.
    bool failed = false;
    int resultCode = 0;
    ZpoiCompileOutcome outcome() const { return {failed, resultCode}; }

    // Packed pixel: hue (0..179) in bits 0-7, saturation in 8-15, value in 16-23.
    static uint32_t rgbToHsv(uint32_t rgb);
    // Compresses `count` packed pixels into `out` (capacity `outSize`); returns the byte count,
    // 0 when the pixels do not fit (the caller then writes the plain form).
    static int compressColumn(const uint32_t* pixels, int count, uint8_t* out, int outSize);

private:
    friend int iZPOI(ZpoiCompiler&, std::string&);

    enum class Parse { None, Image, Flat };

    struct ImageRecord {
        uint32_t offset = 0;
        uint32_t height = 0;
        uint32_t columns = 0;
        uint32_t period = 0;
        uint32_t startMs = 0;
        uint32_t startFrac = 0;
        uint32_t spacing = 0;
        uint32_t length = 0;
        bool spacingSet = false;
    };

    int initTables();
    int openImage(uint32_t length);
    int addPixels(uint32_t count, uint32_t rgb);
    int saveColumn();
    int closeImage();
    int saveImageTable();
    int finishShow(uint32_t* outSize);
    int setSpacing(uint32_t value);
    int appendBytes(const void* data, size_t size);

    // Runs the lines of `lines` (each ending in a line feed) unless the compile has stopped.
    void compileLines(std::string_view lines);

    // The lines iZPOI reads next.
    std::string_view input;
    // The start of a line whose end has not been fed yet.
    std::string carry;
    std::string* sink = nullptr;
    bool started = false;
    // "*E", an error or finish: no more lines are read.
    bool stopped = false;

    std::unique_ptr<uint8_t[]> imageTable;
    std::unique_ptr<uint32_t[]> columnBuffer;
    std::unique_ptr<uint8_t[]> compressBuffer;

    Parse state = Parse::None;
    int lineNumber = 0;
    bool endSeen = false;
    uint32_t height = 80;
    uint32_t period = 1000;
    uint32_t gValue = 0;
    uint32_t lValue = 0;
    uint32_t jValue = 0;

    int tableRecords = 0;
    bool imageOpen = false;
    ImageRecord image;
    uint32_t imageBytes = 0;
    uint32_t lastColumnLength = 0;
    uint32_t fill = 0;
    uint64_t imagePixels = 0, imageSumH = 0, imageSumS = 0, imageSumV = 0;

    // Recent colours and their packed pixels; every slot starts as black, whose pixel is 0.
    static constexpr int kHsvMemoBits = 6;
    uint32_t hsvMemoKeys[1 << kHsvMemoBits] = {};
    uint32_t hsvMemoValues[1 << kHsvMemoBits] = {};

    uint32_t outLength = 0;
    uint8_t trailer[kTrailerSize] = {};
    uint8_t extendedIndex[kExtendedIndexSize] = {};
    uint16_t flags = 0;
    int tablesWritten = 0;
    uint32_t imageCount = 0;
    uint32_t showLength = 0;
    uint32_t showMs = 0;
    uint32_t showFrac = 0;
    uint64_t showPixels = 0, showSumH = 0, showSumS = 0, showSumV = 0;
};

} // namespace ks
