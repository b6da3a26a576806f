#pragma once
// The model behind the device configurator: the factory parameters of one prop (the edited set of
// its RqFactorySettings) turned into the values the pages edit (device name, LED chip, the LED
// strip outputs with their segments, the buffer size, the A/B split, brightness and the automatic
// switch-off) and written back, every change within the frame it was made. It also starts loads
// and applies on the settings and reads and writes configuration files (".fcfg").
//
// Threads: the dialog, the pages and the buttons call it on the main thread. The completions of
// a load or an apply run on whatever thread finishes the work (the remote's serial thread, an
// apply worker, or the main thread); they only set the atomic flags below, and the main thread
// does what follows (a file re-import) in takeChanged. A completion that outlives the model
// reaches nothing.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class ConfigMessageQueue;
class RqFactorySettings;

class ConfigParamControl : public std::enable_shared_from_this<ConfigParamControl> {
public:
    // One run of LEDs of an output showing a range of the LED buffer.
    struct Segment {
        Segment(int index, int count, int from, int to);
        // The callbacks point at this segment.
        Segment(const Segment&) = delete;
        Segment& operator=(const Segment&) = delete;

        // Swaps the ends and marks the segment changed; the outputs page runs a copy of it.
        std::function<void()> swapCallback;
        // Marks the segment changed; clampSegment runs it.
        std::function<void()> setResetCommponentsCallback;
        int count = 0;
        // Buffer index shown on the first LED and on the last one (below `from`: backwards).
        int from = 0;
        int to = 0;
        int index = 0;
        std::string countText;
        bool changed = false;
    };
    using SegmentRef = std::shared_ptr<Segment>;

    // One LED strip output ("ls<index>-..." keys).
    struct Output {
        Output(int index, int total, int brightnessByte);

        std::string name;
        std::vector<SegmentRef> segments;
        std::string totalText;
        int total = 0;
        int index = 0;
        int brightnessByte = 0;
    };
    using OutputRef = std::shared_ptr<Output>;

    static constexpr int maxOutputLeds = 600;

    explicit ConfigParamControl(std::shared_ptr<RqFactorySettings> factorySettings);

    // ---- loading and applying ----
    void loadListOfParams();
    // The same, then the last configuration file loaded laid over the device's values.
    void loadListOfParamsAndLastConfig();
    // "Load from device": forgets the file, then loads.
    void loadFromDevice();
    // "Apply to device"; only over values a read of the device confirmed.
    void applyChanges();
    // The values shown are what the device reported at its last read (not after a failed one).
    bool isConfirmed() const;
    // Values are shown, but a read of the device failed since they were read.
    bool isUnconfirmed() const;

    // ---- configuration files ----
    // Empty, extensionless or missing paths are ignored.
    void loadConfigFile(const std::filesystem::path& path);
    void loadFromFile();
    void saveToFile();
    void reloadConfigFile();
    // Writes the edited set to `path` with the ".fcfg" extension; what saveToFile does after the
    // file dialog.
    void saveConfigFile(std::filesystem::path path);

    // ---- called by the dialog every frame ----
    void loadFromSettings();
    void syncToSettings();
    void recount();
    // Also runs the work completions handed to the main thread.
    bool takeChanged();

    // ---- called by the pages ----
    bool isOverLedLimit() const;
    void limitBrightness();
    // After `value` (the segment's from or to) was entered: keeps the output within 600 LEDs.
    static void clampSegment(const SegmentRef& segment, const OutputRef& output, int& value);
    // With no output, strip 0 over the whole buffer; with one, the next strip; else nothing.
    void addOutput();
    void removeLastOutput();
    void addSegment(int outputIndex);
    void removeLastSegment(int outputIndex);
    // Date on the device, refused with a status line when it is no calendar date.
    void setProductDate(int year, int month, int day);
    static double brightnessToPercent(int byte);
    static int percentToBrightness(double percent);
    void recomputeBufferSize();
    void updateBufferSizeText();

    // The last configuration file loaded while the application runs; the dialog shows its name.
    static std::filesystem::path lastConfigFilePath;

    std::shared_ptr<RqFactorySettings> factorySettings;
    std::vector<OutputRef> outputs;
    std::string deviceName;
    std::string configFileText = "Config file:    N/A";
    int bufferSize = -1;
    std::string bufferSizeText;
    int abPosition = 0;
    int abType = 0;
    int ledType = 0;
    std::string ledConfigText;
    double brightness = 0.0;
    int ledLimit = 150;
    bool autoOff = true;
    bool showAdvanced = false;
    bool lastShowAdvanced = false;
    std::string summaryText;
    std::shared_ptr<ConfigMessageQueue> messages;
    std::string abDescription =
        "Controls the behavior of RQ Remote\ndynamic modes using A/B button,\nnot uploaded shows.";
    std::atomic<bool> changed{false};
    bool recountPending = false;
    std::string fileText;

private:
    bool isLoaded() const;
    bool hasOutputMap() const;
    void applyBrightnessCap();
    // Checks `fileText` and lays what passes over the edited set.
    void importFileText(const std::string& fileName);
    void buildSummary();
    // A completion for the settings that sets `flag` and `changed` while the model lives.
    std::function<void()> completion(std::atomic<bool> ConfigParamControl::*flag);

    // Set by completions; taken on the main thread.
    std::atomic<bool> reimportPending{false};
    std::atomic<bool> fileImportPending{false};
};

} // namespace ks
