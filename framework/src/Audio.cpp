/*
 * Plays sound through a graph of nodes that is pulled from its output end inside SDL's audio
 * callback. The context asks its output node to render, the request travels up through the inputs,
 * and the sources add their samples into the left and right buffers passed along. A node keeps its
 * inputs alive but refers to its outputs weakly, so connections form no ownership cycle between
 * neighbours. One lock covers both the connections and the mixing of a block. Devices are listed
 * from SDL, or from a list set for testing.
 */
#include "fw/Audio.h"

#include "fw/Exception.h"
#include "fw/Log.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>

namespace ks::fw::audio {
namespace {

// Guards every node's connections. Never held while SDL is asked to open, close or pause a
// device: SDL holds the device lock around the callback, which takes this one.
std::recursive_mutex& graphMutex()
{
    // Recursive because disconnectAllNodes() holds it while calling disconnectAll(), which locks
    // it again.
    static std::recursive_mutex mutex;
    return mutex;
}

struct TestDevices {
    std::vector<DeviceSpec> devices;
    std::string defaultKey;
};

// Unset means that SDL is asked; a set but empty list means that there are no devices.
std::optional<TestDevices>& testDevices()
{
    static std::optional<TestDevices> devices;
    return devices;
}

std::unique_ptr<Context>& masterSlot()
{
    // The lock is made first so that it outlives the master at exit, whose device may still mix.
    graphMutex();
    static std::unique_ptr<Context> context;
    return context;
}

bool startAudio()
{
    if (SDL_WasInit(SDL_INIT_AUDIO))
        return true;
    // Asked every frame by the device polling: said once.
    static bool told = false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (!told)
            KS_LOG_E("Audio could not start: " << SDL_GetError());
        told = true;
        return false;
    }
    // A success re-arms the message, so a later failure is logged again.
    told = false;
    return true;
}

constexpr std::uint64_t fallbackRate = 48000;

// SDL calls this on its audio thread with a length in bytes. A stereo frame of 4-byte floats takes
// 8, so 8192 bytes are 1024 frames.
void callback(void* userdata, Uint8* stream, int length)
{
    static_cast<Context*>(userdata)->mix(reinterpret_cast<float*>(stream),
                                         static_cast<std::size_t>(length) / (2 * sizeof(float)));
}

} // namespace

Device::Device(std::string name, std::string key, std::uint64_t sampleRate, std::string openName)
    : name_(std::move(name)), key_(std::move(key)), sampleRate_(sampleRate), openName_(std::move(openName))
{
}

std::vector<DeviceRef> Device::getOutputDevices()
{
    std::vector<DeviceRef> devices;
    if (const auto& test = testDevices()) {
        for (const auto& spec : test->devices)
            devices.push_back(std::make_shared<Device>(spec.name, spec.key, spec.sampleRate, std::string()));
        return devices;
    }
    if (!startAudio())
        return devices;
    std::map<std::string, int> seen;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (!name)
            continue;
        SDL_AudioSpec spec{};
        std::uint64_t rate = fallbackRate;
        if (SDL_GetAudioDeviceSpec(i, 0, &spec) == 0 && spec.freq > 0)
            rate = static_cast<std::uint64_t>(spec.freq);
        // Devices may share a name, so repeats get a numbered key: two called "USB" become "USB"
        // and "USB #2". The numbers follow SDL's listing order.
        const int n = seen[name]++;
        std::string key = n == 0 ? std::string(name) : std::string(name) + " #" + std::to_string(n + 1);
        devices.push_back(std::make_shared<Device>(name, key, rate, name));
    }
    if (devices.empty()) {
        // Drivers that only offer their default output list nothing.
        devices.push_back(std::make_shared<Device>(std::string("Default output"), std::string("default"),
                                                   fallbackRate, std::string()));
    }
    return devices;
}

DeviceRef Device::getDefaultOutput()
{
    const auto devices = getOutputDevices();
    if (const auto& test = testDevices()) {
        for (const auto& device : devices)
            if (device->getKey() == test->defaultKey)
                return device;
        // A test key that matches nothing means no default output; the first device is not used
        // instead.
        return nullptr;
    }
    if (devices.empty())
        return nullptr;
    char* name = nullptr;
    SDL_AudioSpec spec{};
    // SDL allocates the name, so it is copied and then freed.
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && name) {
        const std::string defaultName = name;
        SDL_free(name);
        for (const auto& device : devices)
            if (device->getName() == defaultName)
                return device;
    }
    return devices.front();
}

DeviceRef Device::findDeviceByKey(const std::string& key)
{
    for (const auto& device : getOutputDevices())
        if (device->getKey() == key)
            return device;
    return nullptr;
}

// Records the link on both sides, and a repeated connection changes nothing. The node must already
// be owned by a shared pointer, or shared_from_this() throws.
void Node::connect(const NodeRef& destination)
{
    if (!destination)
        return;
    std::lock_guard lock(graphMutex());
    auto& inputs = destination->inputs_;
    if (std::find(inputs.begin(), inputs.end(), shared_from_this()) != inputs.end())
        return;
    inputs.push_back(shared_from_this());
    outputs_.push_back(destination);
}

// Removes the node from both directions of the graph. The caller needs its own reference, because
// the ones dropped from the destinations could otherwise be the last.
void Node::disconnectAll()
{
    std::lock_guard lock(graphMutex());
    for (const auto& weak : outputs_) {
        if (auto destination = weak.lock()) {
            auto& inputs = destination->inputs_;
            inputs.erase(std::remove(inputs.begin(), inputs.end(), shared_from_this()), inputs.end());
        }
    }
    outputs_.clear();
    for (const auto& input : inputs_) {
        auto& outs = input->outputs_;
        outs.erase(std::remove_if(outs.begin(), outs.end(),
                                  [this](const std::weak_ptr<Node>& w) {
                                      auto node = w.lock();
                                      // Links to nodes that no longer exist are swept out along
                                      // the way.
                                      return !node || node.get() == this;
                                  }),
                   outs.end());
    }
    inputs_.clear();
}

std::size_t Node::getNumInputs() const
{
    std::lock_guard lock(graphMutex());
    return inputs_.size();
}

std::size_t Node::getNumOutputs() const
{
    std::lock_guard lock(graphMutex());
    return static_cast<std::size_t>(
        std::count_if(outputs_.begin(), outputs_.end(), [](const std::weak_ptr<Node>& w) { return !w.expired(); }));
}

// Takes no lock itself, since mix() already holds it for the whole block. Inputs add to the
// buffers, which is how several of them sum.
void Node::renderInputs(float* left, float* right, std::size_t frames)
{
    for (const auto& input : inputs_)
        input->render(left, right, frames);
}

void GainNode::render(float* left, float* right, std::size_t frames)
{
    // The inputs are not rendered either, so a player behind a disabled gain keeps its position.
    if (!isEnabled())
        return;
    // The inputs need a buffer of their own: scaling left and right in place would also scale what
    // other nodes had added. The first half is left and the second right, so with 1024 frames the
    // right channel starts at 1024.
    scratch_.assign(frames * 2, 0.0f);
    renderInputs(scratch_.data(), scratch_.data() + frames, frames);
    const float gain = value_;
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] += scratch_[i] * gain;
        right[i] += scratch_[frames + i] * gain;
    }
}

// The frame count is taken once, so frames written to the buffer later are not played. The rate
// only converts between seconds and frames; render() does not resample.
BufferPlayerNode::BufferPlayerNode(BufferRef buffer, std::uint64_t sampleRate)
    : Node(false), buffer_(std::move(buffer)), sampleRate_(sampleRate),
      numFrames_(buffer_ ? buffer_->getNumFramesWritten() : 0)
{
}

// The read position moves only under the graph lock: the mix reads and advances it in one step.
void BufferPlayerNode::start()
{
    std::lock_guard lock(graphMutex());
    readPosition_ = 0;
    enable();
}

void BufferPlayerNode::stop()
{
    std::lock_guard lock(graphMutex());
    disable();
    readPosition_ = 0;
}

void BufferPlayerNode::seekToTime(double seconds)
{
    const double frame = std::floor(seconds * static_cast<double>(sampleRate_));
    std::lock_guard lock(graphMutex());
    // Written as a negation so that NaN is caught too. A negative time goes to the end, not to the
    // start, just like one past the end. At 48000 Hz, 0.5 s is frame 24000.
    if (!(frame >= 0.0) || frame >= static_cast<double>(numFrames_)) {
        readPosition_ = numFrames_;
        return;
    }
    readPosition_ = static_cast<std::size_t>(frame);
}

void BufferPlayerNode::seek(std::size_t frame)
{
    std::lock_guard lock(graphMutex());
    readPosition_ = std::min(frame, numFrames_);
}

double BufferPlayerNode::getNumSeconds() const
{
    return sampleRate_ ? static_cast<double>(numFrames_) / static_cast<double>(sampleRate_) : 0.0;
}

void BufferPlayerNode::render(float* left, float* right, std::size_t frames)
{
    if (!isEnabled() || !buffer_)
        return;
    std::size_t position = readPosition_;
    // The inner minimum keeps the unsigned subtraction from wrapping. With 1000 frames, position
    // 900 and 512 wanted, 100 are added and the rest of the block is left untouched.
    const std::size_t count = std::min(frames, numFrames_ - std::min(position, numFrames_));
    const float* l = buffer_->getChannel(0) + position;
    // A mono buffer plays the same samples on both sides.
    const float* r = buffer_->getNumChannels() > 1 ? buffer_->getChannel(1) + position : l;
    for (std::size_t i = 0; i < count; ++i) {
        left[i] += l[i];
        right[i] += r[i];
    }
    position += count;
    readPosition_ = position;
    // The position stays at the end, so enabling alone plays nothing more: start() or a seek has
    // to move it back.
    if (position >= numFrames_)
        disable();
}

std::uint64_t OutputDeviceNode::getSampleRate() const
{
    return device_ ? device_->getSampleRate() : 0;
}

Context::~Context()
{
    // Closing stops the callback, which uses this object, before its members are destroyed.
    closeDevice();
}

// Created on first use; throws when audio cannot start. The slot keeps ownership, so the pointer
// is dead after resetMaster().
Context* Context::master()
{
    auto& slot = masterSlot();
    if (!slot) {
        if (!startAudio())
            throw Exception(std::string("Audio could not start: ") + SDL_GetError());
        slot.reset(new Context());
    }
    return slot.get();
}

void Context::resetMaster()
{
    auto& slot = masterSlot();
    if (slot) {
        // The device goes first, so no callback is running while the graph is taken apart and the
        // context is freed.
        slot->closeDevice();
        slot->disconnectAllNodes();
        slot.reset();
    }
    if (SDL_WasInit(SDL_INIT_AUDIO))
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

OutputDeviceNodeRef Context::createOutputDeviceNode(const DeviceRef& device)
{
    return std::make_shared<OutputDeviceNode>(device);
}

void Context::closeDevice()
{
    if (deviceId_ != 0) {
        SDL_CloseAudioDevice(deviceId_);
        deviceId_ = 0;
    }
}

void Context::setOutput(const OutputDeviceNodeRef& output)
{
    // Done before taking the graph lock: closing waits for a running callback, which may itself be
    // waiting for that lock.
    closeDevice();
    {
        std::lock_guard lock(graphMutex());
        output_ = output;
    }
    if (!output || !output->getDevice())
        return;
    const auto& device = output->getDevice();
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(device->getSampleRate() ? device->getSampleRate() : fallbackRate);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    // Frames per callback, about 21 ms at 48000 Hz.
    want.samples = 1024;
    want.callback = callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    const char* name = device->getOpenName().empty() ? nullptr : device->getOpenName().c_str();
    // The final 0 allows no deviation from the wanted format, so SDL converts where needed and the
    // callback can count on stereo floats. A null name opens the default output.
    deviceId_ = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (deviceId_ == 0) {
        KS_LOG_E("Audio output " << device->getName() << " did not open: " << SDL_GetError());
        return;
    }
    // SDL opens devices paused, so an enabled context has to start this one.
    SDL_PauseAudioDevice(deviceId_, enabled_ ? 0 : 1);
}

OutputDeviceNodeRef Context::getOutput() const
{
    std::lock_guard lock(graphMutex());
    return output_;
}

std::uint64_t Context::getSampleRate() const
{
    auto output = getOutput();
    return output ? output->getSampleRate() : 0;
}

GainNodeRef Context::makeGain(float value)
{
    return std::make_shared<GainNode>(value);
}

BufferPlayerNodeRef Context::makeBufferPlayer(const BufferRef& buffer)
{
    // With no output the rate is 0, and the player then reports a length of 0 seconds. Set the
    // output before making players.
    return std::make_shared<BufferPlayerNode>(buffer, getSampleRate());
}

void Context::enable()
{
    // Remembered even with no device open; setOutput() applies it to the next one.
    enabled_ = true;
    if (deviceId_ != 0)
        SDL_PauseAudioDevice(deviceId_, 0);
}

void Context::disable()
{
    enabled_ = false;
    if (deviceId_ != 0)
        SDL_PauseAudioDevice(deviceId_, 1);
}

void Context::disconnectAllNodes()
{
    std::lock_guard lock(graphMutex());
    if (!output_)
        return;
    // Walks down from the output: every node found leaves the graph.
    std::vector<NodeRef> pending{output_};
    std::vector<NodeRef> found;
    while (!pending.empty()) {
        NodeRef node = pending.back();
        pending.pop_back();
        // A node reached along two paths is handled once, which also ends the walk if the graph
        // has a loop.
        if (std::find(found.begin(), found.end(), node) != found.end())
            continue;
        found.push_back(node);
        for (const auto& input : node->inputs_)
            pending.push_back(input);
    }
    // A separate pass, because disconnecting empties the input lists the walk reads. The found
    // list keeps the nodes alive meanwhile.
    for (const auto& node : found)
        node->disconnectAll();
}

void Context::mix(float* interleaved, std::size_t frames)
{
    // Cleared for each block because nodes add to what is there; a disabled context or one without
    // output thus gives silence.
    left_.assign(frames, 0.0f);
    right_.assign(frames, 0.0f);
    {
        std::lock_guard lock(graphMutex());
        if (enabled_ && output_)
            output_->render(left_.data(), right_.data(), frames);
    }
    for (std::size_t i = 0; i < frames; ++i) {
        // Left and right alternate: frame 3 lands at 6 and 7.
        interleaved[2 * i] = left_[i];
        interleaved[2 * i + 1] = right_[i];
    }
}

namespace testing {

// Affects later queries only; device objects already handed out stay as they are.
void setOutputDevices(std::vector<DeviceSpec> devices, std::string defaultKey)
{
    testDevices() = TestDevices{std::move(devices), std::move(defaultKey)};
}

void clearOutputDevices()
{
    testDevices().reset();
}

} // namespace testing

} // namespace ks::fw::audio
