#pragma once
// Pixel-prop shows of a track group: one generation per LED segment runs on a worker thread and
// leaves its result in a data cache, from which an upload takes it. First-generation segments
// get the Zpoi show text (one "*" command per line, gap blocks of black between elements, one
// image block per element) compiled into the binary show; second-generation segments get one
// picture text per distinct picture and a show description. The application keeps one more
// generator that exports the same into a folder the user chooses.
//
// Threads: generateZpoi and exportGroup run on the main thread. Each generation's worker
// gets a copy of the generator holding everything it reads (a snapshot of the track, the play
// range, the segment, the folder, the export mode and its caches), so editing, deleting or a new
// request while it runs changes nothing it works on, and the owner may drop the generator at any
// time. Runs of one generator follow each other. Before the process ends, stopAll stops the
// workers of every generator and waits for them.
#include "elements/ElementData.h"
#include "props/DeviceSegment.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace ks {

class DataCache;
class Track;
class TrackGroup;
class TrackList;
class Zpoi2Cache;
class Zpoi2imageCache;
class ZpoiCompiler;
struct Zpoi2Picture;
struct ZpoiCompileOutcome;

// The part of the timeline a show is made of.
struct PlayRange {
    int32_t start = 0;
    int32_t end = 0;
    bool repeat = false;

    // The timeline's play range and repeat flag now (main thread).
    static PlayRange current();
};

class ZpoiGenerator {
public:
    static constexpr int kMaxRun = 136;
    static constexpr int kMaxRunZpoi2 = 240;
    // Periods above this (62.5 ms in 1/256 microsecond) are written in whole microseconds.
    static constexpr double kLongestFinePeriod = 16000000.0;

    ZpoiGenerator();
    explicit ZpoiGenerator(std::shared_ptr<TrackGroup> group);
    ~ZpoiGenerator();

    // --- main thread -----------------------------------------------------------------------
    // Starts a generation of the group's show for `segment`: its cache (new, or the group's
    // existing one for the segment) gets `bank`, and `listIndex` when it is made. A file export
    // generates into a cache of its own that no upload sees.
    void generateZpoi(const DeviceSegment& segment, int bank, int listIndex);
    // Exports the group's merged show into `folder`, the folder the user chose for actions 21
    // and 22; a null group exports nothing.
    void exportGroup(const std::shared_ptr<TrackGroup>& group, const std::filesystem::path& folder,
                     bool secondGeneration);
    // Every generation started on this generator has stored its result and written its files
    // (false before the first is started, and after one was stopped).
    bool isDone() const;
    // Tells the generations of every generator to stop and returns once all their workers have
    // ended and let go of what they held. A generation stops between elements and then stores no
    // result and writes no files; one already storing its result finishes. Those started
    // afterwards run as usual.
    static void stopAll();
    // Workers of every generator that have not ended yet.
    static int runningWorkers();

    // --- worker ----------------------------------------------------------------------------
    void tGenerateZpoi(DeviceSegment segment);
    void tGenerateZpoi2(DeviceSegment segment);
    // Export records of the track's elements that overlap the play range, clipped to it.
    std::vector<std::shared_ptr<ElementData>> getExportableElements(const DeviceSegment& segment);

    // --- show text -------------------------------------------------------------------------
    // The show text of the exportable elements (already clipped to the range), or an empty text
    // when there are none. The form without a range takes the timeline's (main thread).
    std::string getZpoiData(const std::vector<std::shared_ptr<ElementData>>& elements, const DeviceSegment& segment);
    std::string getZpoiData(const std::vector<std::shared_ptr<ElementData>>& elements, const DeviceSegment& segment,
                            const PlayRange& showRange);
    // The compiled binary show of that text (what ZpoiCompiler makes of it), compiled line by
    // line as the text is written, so that no whole text is built; when `text` is given it
    // receives the text as well, and `outcome` how the compile ended (as for an empty text when
    // nothing was written). lineCount, progress and messages as for getZpoiData.
    std::string compileZpoiData(const std::vector<std::shared_ptr<ElementData>>& elements,
                                const DeviceSegment& segment, const PlayRange& showRange,
                                std::string* text = nullptr, ZpoiCompileOutcome* outcome = nullptr);
    // Black from `earlierMs` to `laterMs`; empty when the later time is not after the earlier one.
    std::string getGapData(int laterMs, int earlierMs, const DeviceSegment& segment);
    std::string getImageData(const std::shared_ptr<ElementData>& data, const DeviceSegment& segment);
    // Column lines of surface columns [firstColumn, endColumn); `ledIndexes` may be null or empty.
    std::string getColumnData(const Surface& surface, const DeviceSegment& segment, int firstColumn, int endColumn,
                              const std::vector<int32_t>* ledIndexes, int32_t ledIndexBase = 0);
    // "0x" and two upper-case hex digits per channel, red first.
    static std::string colorToHex(uint8_t red, uint8_t green, uint8_t blue);
    // LEDs of the segment: its index map's length when it has one, else its resolution.
    static int ledCount(const DeviceSegment& segment);
    // floor((end - start) x 1000 / column time), 1 when below 2.
    static int columnCount(int32_t start, int32_t end, double columnMicroS);
    // One log line of a second-generation show entry.
    static std::string describePicture(const Zpoi2Picture& picture);

    // --- files -----------------------------------------------------------------------------
    // The output folder of this generation inside the export (or debug) folder; empty when it
    // cannot be made.
    std::filesystem::path makeDebugFolder(const DeviceSegment& segment);
    static bool writeTextFile(const std::string& text, const std::filesystem::path& path);
    bool writeZpoiReport(const std::string& text, const DeviceSegment& segment, const std::filesystem::path& path);
    // Each returns true when every file was written.
    bool exportZpoiFiles(const std::string& text, const DeviceSegment& segment);
    bool exportZpoi2Files(const DeviceSegment& segment);
    // Draw a show text or a picture text as a PNG; false when nothing was written.
    static bool saveZpoiAsImage(const std::string& text, const std::filesystem::path& path);
    static bool saveZpoi2AsImage(const std::string& text, const std::filesystem::path& path);
    // "mm:ss:mmm uuu.fff" of a time in 1/256 microsecond.
    static std::string formatShowTime(uint64_t time);
    // Whole microseconds (width 5), "." and the 1/256 remainder (3 digits).
    static std::string formatPeriod(uint64_t period);
    // The status line's result of a file export, naming the prop written.
    static std::string exportResultText(bool secondGeneration, bool written, const std::string& groupName);

    // --- state -----------------------------------------------------------------------------
    // The group whose caches receive uploads' results; its name names the export folder.
    std::shared_ptr<TrackGroup> trackGroup;
    // What a worker reads: its own snapshot of the track, readied for the segment.
    std::shared_ptr<Track> track;
    // Lines emitted into the text being built; the "*L" value.
    int lineCount = 0;
    // A file export runs: progress goes to the status line, files are written.
    bool exportMode = false;
    std::filesystem::path exportFolder;
    PlayRange range;
    std::string groupName;
    // Write the files of every generation into `debugFolder`.
    bool debugOutput = false;
    std::filesystem::path debugFolder;
    // Upload generations keep the show text beside the compiled show: props without a file
    // system are sent the text. Off for props that take only the compiled show, whose generation
    // then builds no whole text. Exports and debug output always keep it.
    bool uploadText = true;
    // The caches of this generation.
    std::shared_ptr<DataCache> cache;
    std::shared_ptr<Zpoi2imageCache> imageCache;

private:
    // The text being written: kept whole, or handed to a compiler in chunks of whole lines.
    struct TextOut {
        std::string text;
        ZpoiCompiler* compiler = nullptr;
        bool keep = true;
        // Bytes of a kept text the compiler has had.
        size_t passed = 0;
        // Hands the lines written since the last pass to the compiler once enough have gathered
        // (`all`: whatever there is).
        void pass(bool all);
    };
    // False when there was nothing to write or the generation was stopped.
    bool writeZpoiData(TextOut& out, const std::vector<std::shared_ptr<ElementData>>& elements,
                       const DeviceSegment& segment, const PlayRange& showRange);
    void appendGapData(TextOut& out, int laterMs, int earlierMs, const DeviceSegment& segment);
    void appendImageData(TextOut& out, const ElementData& data, const DeviceSegment& segment);
    void appendColumnData(TextOut& out, const Surface& surface, const DeviceSegment& segment, int firstColumn,
                          int endColumn, const std::vector<int32_t>* ledIndexes, int32_t ledIndexBase);

    // Shared by a generator and the copies its workers run on.
    struct RunState {
        std::mutex mutex;
        std::atomic<int> started{0};
        std::atomic<int> finished{0};
    };
    void finishRun();
    // The worker's body: runs one generation and turns anything it throws into a failed one.
    void runWorker(DeviceSegment segment, bool second);
    // Ends a generation that threw: logged, its cache failed with the reason, an export reports it.
    void failRun(const std::string& type, const std::string& what, bool second);
    // On a worker, after stopAll was called.
    bool stopRequested() const;
    std::shared_ptr<RunState> run;
    // The worker's stop token; one without a stop source on a generator that is not a worker.
    std::stop_token stopToken;
};

} // namespace ks
