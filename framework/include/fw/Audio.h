#pragma once
// Audio output over SDL2: the output devices, and one master context that mixes a small graph of
// nodes (buffer players into gain nodes into the output node) in SDL's audio thread. The graph is
// changed on the main thread under one lock that the mixing callback also takes; gain values and
// enabled flags are atomics the callback reads. The context opens the SDL device of its output
// node at that device's rate, in stereo float; SDL converts for the hardware.
#include "fw/AudioBuffer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ks::fw::audio {

class Device;
using DeviceRef = std::shared_ptr<Device>;

class Device {
public:
    Device(std::string name, std::string key, std::uint64_t sampleRate, std::string openName);

    const std::string& getName() const { return name_; }
    // Stable while the device stays plugged in: SDL's name, numbered when two devices share one.
    const std::string& getKey() const { return key_; }
    std::uint64_t getSampleRate() const { return sampleRate_; }
    // The name SDL opens; empty for the driver's default output.
    const std::string& getOpenName() const { return openName_; }

    // Initialise SDL's audio when needed; empty when audio cannot start.
    static std::vector<DeviceRef> getOutputDevices();
    static DeviceRef getDefaultOutput();
    static DeviceRef findDeviceByKey(const std::string& key);

private:
    std::string name_;
    std::string key_;
    std::uint64_t sampleRate_;
    std::string openName_;
};

class Node;
using NodeRef = std::shared_ptr<Node>;

class Node : public std::enable_shared_from_this<Node> {
public:
    virtual ~Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    virtual void enable() { enabled_ = true; }
    virtual void disable() { enabled_ = false; }
    bool isEnabled() const { return enabled_; }
    // This node's sound feeds `destination`.
    void connect(const NodeRef& destination);
    // Leaves every destination and drops every source.
    void disconnectAll();
    std::size_t getNumInputs() const;
    std::size_t getNumOutputs() const;

    // Adds this node's sound for `frames` frames onto planar stereo; audio thread, graph locked.
    virtual void render(float* left, float* right, std::size_t frames) = 0;

protected:
    explicit Node(bool enabled) : enabled_(enabled) {}
    // Sums the inputs onto the channels; graph locked.
    void renderInputs(float* left, float* right, std::size_t frames);

private:
    friend class Context;
    std::atomic<bool> enabled_;
    std::vector<NodeRef> inputs_;
    std::vector<std::weak_ptr<Node>> outputs_;
};

class GainNode : public Node {
public:
    explicit GainNode(float value) : Node(true), value_(value) {}
    void setValue(float value) { value_ = value; }
    float getValue() const { return value_; }
    void render(float* left, float* right, std::size_t frames) override;

private:
    std::atomic<float> value_;
    std::vector<float> scratch_;
};

// Plays a buffer once from its read position; disabled (silent) at the end. Times are turned
// into frames at the context's rate when the node was made.
class BufferPlayerNode : public Node {
public:
    BufferPlayerNode(BufferRef buffer, std::uint64_t sampleRate);
    // Rewinds and plays.
    void start();
    // Stops and rewinds.
    void stop();
    // A time before the start or past the end leaves the read position at the end, so the node
    // stays silent until it is started again.
    void seekToTime(double seconds);
    void seek(std::size_t frame);
    std::size_t getReadPosition() const { return readPosition_; }
    // The frames that hold sound (the buffer's written frames).
    std::size_t getNumFrames() const { return numFrames_; }
    std::uint64_t getSampleRate() const { return sampleRate_; }
    double getNumSeconds() const;
    const BufferRef& getBuffer() const { return buffer_; }
    void render(float* left, float* right, std::size_t frames) override;

private:
    BufferRef buffer_;
    std::uint64_t sampleRate_;
    std::size_t numFrames_;
    std::atomic<std::size_t> readPosition_{0};
};

class OutputDeviceNode : public Node {
public:
    explicit OutputDeviceNode(DeviceRef device) : Node(true), device_(std::move(device)) {}
    const DeviceRef& getDevice() const { return device_; }
    std::uint64_t getSampleRate() const;
    void render(float* left, float* right, std::size_t frames) override { renderInputs(left, right, frames); }

private:
    DeviceRef device_;
};

using GainNodeRef = std::shared_ptr<GainNode>;
using BufferPlayerNodeRef = std::shared_ptr<BufferPlayerNode>;
using OutputDeviceNodeRef = std::shared_ptr<OutputDeviceNode>;

class Context {
public:
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The process-wide context; throws fw::Exception when SDL's audio cannot start.
    static Context* master();
    // Closes the master's device and SDL's audio, so the next master starts afresh (tests).
    static void resetMaster();

    OutputDeviceNodeRef createOutputDeviceNode(const DeviceRef& device);
    // Opens the node's device (paused unless the context is enabled); a device that does not
    // open leaves the context silent.
    void setOutput(const OutputDeviceNodeRef& output);
    OutputDeviceNodeRef getOutput() const;
    bool isOutputOpen() const { return deviceId_ != 0; }
    // The output's rate; 0 without an output.
    std::uint64_t getSampleRate() const;

    GainNodeRef makeGain(float value);
    BufferPlayerNodeRef makeBufferPlayer(const BufferRef& buffer);

    void enable();
    void disable();
    bool isEnabled() const { return enabled_; }
    // Every node reachable from the output leaves the graph.
    void disconnectAllNodes();

    // Interleaved stereo of the next `frames` frames, as the device gets them.
    void mix(float* interleaved, std::size_t frames);

private:
    Context() = default;
    void closeDevice();

    std::atomic<bool> enabled_{false};
    OutputDeviceNodeRef output_;
    std::uint32_t deviceId_ = 0;
    std::vector<float> left_;
    std::vector<float> right_;
};

// Test seam: the device list below replaces SDL's; every one of them opens SDL's default output
// at its own rate. An empty default key names no default device.
struct DeviceSpec {
    std::string name;
    std::string key;
    std::uint64_t sampleRate = 48000;
};
namespace testing {
void setOutputDevices(std::vector<DeviceSpec> devices, std::string defaultKey);
void clearOutputDevices();
} // namespace testing

} // namespace ks::fw::audio
