/*
 * Checks how the output manager follows a changing device list and how the playback hub moves
 * running music to another device. The first tests drive a manager alone: a device list is set,
 * update() compares it with the last one, and two callbacks receive the device to route to and the
 * sample rates needed. The later ones run a whole hub with a decoded tone, where a change of
 * output either keeps the player node or replaces it by one of the new rate. New lists take effect
 * only at the next update.
 */
#include "media/AudioOutputManager.h"
#include "media/MediaPlayback.h"

#include "AudioFixtures.h"
#include "MediaFixtures.h"

#include "core/ViewState.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using test::media;
using Rates = std::set<std::uint64_t>;

class AudioOutputTest : public ::testing::Test {
protected:
    // As a member of the base class it is set before a derived fixture builds its hub and restored
    // only after that hub is gone.
    test::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
};

// Keeps each routed key in order, but only the latest set of rates. The callbacks hold a pointer
// to this object, so it has to stay in place and outlive the manager; the tests declare it first
// for that reason.
struct Recorder {
    std::vector<std::string> routed;
    Rates rates;
    AudioOutputManager make()
    {
        return AudioOutputManager([this](const fw::audio::DeviceRef& d) { routed.push_back(d->getKey()); },
                                  [this](const Rates& r) { rates = r; });
    }
};

TEST_F(AudioOutputTest, theListIsLoggedWithTheRatesNeeded)
{
    test::useDevices({{"Speakers", "spk", 48000}, {"Headphones", "hp", 44100}}, "spk");
    // Must exist before the manager is made, because the constructor writes the list.
    test::LogCapture log;
    Recorder rec;
    auto manager = rec.make();
    EXPECT_TRUE(log.contains("\nAUDIO OUTPUTS: \n\tSpeakers\t sample rate: 48000\n\tHeadphones\t sample rate: 44100\n"
                             "\nSample rates needed: \n44100\n48000\n"));
    EXPECT_EQ(manager.getSelected().getKey(), "spk");
    EXPECT_FALSE(manager.getSelected().isSystemSetup());
    // The default device counts as selected from the start, but making the manager routes nothing.
    EXPECT_TRUE(rec.routed.empty());
}

TEST_F(AudioOutputTest, pluggingReplacingAndUnplugging)
{
    test::useDevices({{"Speakers", "spk", 48000}}, "spk");
    Recorder rec;
    auto manager = rec.make();
    manager.update();
    EXPECT_EQ(rec.rates, (Rates{48000}));
    EXPECT_FALSE(manager.takeListChanged());

    test::useDevices({{"Speakers", "spk", 48000}, {"USB", "usb", 44100}}, "spk");
    manager.update();
    EXPECT_TRUE(manager.takeListChanged());
    // Reading the flag clears it, so one change is reported once.
    EXPECT_FALSE(manager.takeListChanged());
    EXPECT_EQ(rec.rates, (Rates{44100, 48000}));

    // Same count, another device: noticed all the same.
    test::useDevices({{"Speakers", "spk", 48000}, {"HDMI", "hdmi", 32000}}, "spk");
    manager.update();
    EXPECT_TRUE(manager.takeListChanged());
    // The rates are gathered afresh from the present list: 44100 went away with the USB device.
    EXPECT_EQ(rec.rates, (Rates{32000, 48000}));

    manager.selectOutput(manager.getOutputs()[1]);
    EXPECT_EQ(rec.routed, (std::vector<std::string>{"hdmi"}));
    test::useDevices({{"Speakers", "spk", 48000}}, "spk");
    manager.update();
    // The chosen device is gone, so the selection becomes the entry that follows the system, and
    // the current default is routed at once.
    EXPECT_TRUE(manager.getSelected().isSystemSetup());
    EXPECT_EQ(manager.getSelected().getName(), "Use system setup");
    EXPECT_EQ(rec.routed, (std::vector<std::string>{"hdmi", "spk"}));

    // Following the system: a new default is routed within a frame.
    test::useDevices({{"Speakers", "spk", 48000}, {"USB", "usb", 44100}}, "usb");
    manager.update();
    EXPECT_EQ(rec.routed.back(), "usb");
}

TEST(OptionsAudioOutput, equalityTakesEveryFieldOrderingOnlyTheName)
{
    auto a = std::make_shared<fw::audio::Device>("Out \xC3\xA9t\xC3\xA9", "a", 48000, "");
    auto b = std::make_shared<fw::audio::Device>("Out \xC3\xA9t\xC3\xA9", "b", 48000, "");
    const OptionsAudioOutput x(a), y(b);
    // Name and rate agree, so the key alone makes them unequal, while neither sorts before the
    // other.
    EXPECT_NE(x, y);
    EXPECT_FALSE(x < y);
    EXPECT_FALSE(y < x);
    // Each accented letter takes two bytes in UTF-8 but yields a single underscore.
    EXPECT_EQ(x.getDisplayName(), "Out _t_");
    // An output around a null device is not the same as a default-made one: only the latter stands
    // for the system setup.
    const OptionsAudioOutput none(fw::audio::DeviceRef{});
    EXPECT_EQ(none.getName(), "");
    EXPECT_EQ(none.getSampleRate(), 0u);
    EXPECT_FALSE(none.isSystemSetup());
    EXPECT_TRUE(OptionsAudioOutput().isSystemSetup());
}

// The music is played by the hub through the chosen device; both rates are decoded first.
class OutputSwitchTest : public AudioOutputTest {
protected:
    void SetUp() override
    {
        // Two devices share 44100 and one has 48000, so a test can switch with or without a change
        // of rate.
        test::useDevices({{"Speakers", "spk", 44100}, {"USB", "usb", 48000}, {"Other", "other", 44100}}, "spk");
        hub = std::make_unique<MediaPlayback>();
        hub->update();
        hub->requestAudioLoad(media("tone-48000.wav").string(), false, 0, false, 1.0f, 100.0f);
        StoredBufferList& buffers = hub->getAudioPlayer().getStoredBuffers();
        // The 48000 buffer must be ready before any switch, otherwise the swap could not happen at
        // once.
        ASSERT_TRUE(test::updateUntil(*hub, [&] {
            return hub->getAudioPlayer().getPlayerNode() && !buffers.isLoading() && buffers.getBuffer(48000);
        }));
        isPlaying = true;
        // In milliseconds; the tests expect the new node to read from second 3 on.
        currentTime = 3000;
        hub->play();
    }

    // A key that is not in the list selects nothing.
    void choose(const std::string& key)
    {
        for (const auto& output : hub->getAudioOutputManager().getOutputs())
            if (output.getKey() == key)
                hub->getAudioOutputManager().selectOutput(output);
    }

    std::unique_ptr<MediaPlayback> hub;
};

TEST_F(OutputSwitchTest, anotherRateSwapsInOneNodeAtTheSamePosition)
{
    Waveform& w = hub->getAudioPlayer();
    const auto old = w.getPlayerNode();
    choose("usb");
    const auto node = w.getPlayerNode();
    ASSERT_NE(node, old);
    EXPECT_EQ(hub->getAudioContext()->getOutput()->getDevice()->getKey(), "usb");
    EXPECT_EQ(node->getSampleRate(), 48000u);
    EXPECT_TRUE(node->isEnabled());
    // The position is counted in frames of the new rate: 3 s is frame 144000, and the second
    // allowed above it leaves room for playback to move on.
    EXPECT_GE(node->getReadPosition(), 3u * 48000);
    EXPECT_LT(node->getReadPosition(), 4u * 48000);
    EXPECT_EQ(old->getNumOutputs(), 0u);
    // Further frames must not swap again or connect a second node to the gain.
    hub->update();
    hub->update();
    EXPECT_EQ(w.getPlayerNode(), node);
    EXPECT_EQ(w.getGainNode()->getNumInputs(), 1u);
}

TEST_F(OutputSwitchTest, theSameRateKeepsTheNode)
{
    Waveform& w = hub->getAudioPlayer();
    const auto node = w.getPlayerNode();
    choose("other");
    EXPECT_EQ(w.getPlayerNode(), node);
    EXPECT_TRUE(node->isEnabled());
    EXPECT_EQ(node->getNumOutputs(), 1u);
    EXPECT_EQ(w.getGainNode()->getNumOutputs(), 1u);
    EXPECT_EQ(hub->getAudioContext()->getOutput()->getDevice()->getKey(), "other");
}

TEST_F(OutputSwitchTest, aRateNeverDecodedIsAskedForAndPlaysOnceReady)
{
    Waveform& w = hub->getAudioPlayer();
    test::useDevices({{"Speakers", "spk", 44100}, {"USB", "usb", 48000}, {"Other", "other", 44100},
                      {"Old", "old", 22050}}, "spk");
    // Chosen before a frame has passed the new rate on for preloading.
    hub->onOutputSelected(fw::audio::Device::findDeviceByKey("old"));
    // Nothing is decoded at 22050 yet, so there is no node until the hub's frames have brought the
    // new buffer in.
    EXPECT_EQ(w.getPlayerNode(), nullptr);
    ASSERT_TRUE(test::updateUntil(*hub, [&] { return w.getPlayerNode() != nullptr; }));
    EXPECT_EQ(w.getPlayerNode()->getSampleRate(), 22050u);
    EXPECT_TRUE(w.getPlayerNode()->isEnabled());
}

TEST_F(OutputSwitchTest, unpluggingTheChosenDeviceFallsBackToTheSystemSetup)
{
    choose("usb");
    test::useDevices({{"Speakers", "spk", 44100}, {"Other", "other", 44100}}, "spk");
    hub->update();
    EXPECT_TRUE(hub->getSelectedOutput().isSystemSetup());
    EXPECT_EQ(hub->getAudioContext()->getOutput()->getDevice()->getKey(), "spk");
    // The 44100 data was decoded during set-up, so the node is already there after a single frame.
    EXPECT_EQ(hub->getAudioPlayer().getPlayerNode()->getSampleRate(), 44100u);
}

} // namespace
} // namespace ks
