/*
 * Pulls samples through small node graphs and compares them with values worked out by hand, then
 * checks the device list and the master context. Rendering the output node draws on whatever is
 * connected to it, so a player is heard through a gain and then the output. The test buffer counts
 * upwards, which lets an expected sample tell which frame it came from. The device and context
 * tests install their own device list first, so the keys and rates they expect are known.
 */
#include "fw/Audio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace ks {
namespace {

using namespace fw::audio;

// 100 frames of which the first 80 hold sound: left 1, 2, 3..., right the negatives.
BufferRef countingBuffer(std::size_t channels = 2)
{
    auto buffer = std::make_shared<Buffer>(100, channels);
    for (std::size_t i = 0; i < 100; ++i) {
        buffer->getChannel(0)[i] = static_cast<float>(i + 1);
        if (channels > 1)
            buffer->getChannel(1)[i] = -static_cast<float>(i + 1);
    }
    // The 20 frames after these are filled too, so a player running past the written part would
    // show up as 81, 82 and so on instead of silence.
    buffer->setNumFramesWritten(80);
    return buffer;
}

struct Mix {
    std::vector<float> left, right;
};

Mix render(Node& node, std::size_t frames)
{
    Mix mix{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    node.render(mix.left.data(), mix.right.data(), frames);
    return mix;
}

TEST(AudioGraph, aPlayerPlaysItsWrittenFramesThroughTheGainOnce)
{
    auto output = std::make_shared<OutputDeviceNode>(nullptr);
    auto gain = std::make_shared<GainNode>(0.5f);
    auto player = std::make_shared<BufferPlayerNode>(countingBuffer(), 1000);
    player->connect(gain);
    gain->connect(output);
    EXPECT_EQ(player->getNumFrames(), 80u);
    EXPECT_DOUBLE_EQ(player->getNumSeconds(), 0.08);

    EXPECT_EQ(render(*output, 4).left, (std::vector<float>{0, 0, 0, 0})) << "a new player is silent";
    // At 1000 frames a second this is frame 75, which holds 76 and leaves the 0.5 gain as 38. Five
    // frames remain up to 80, so the last three of the eight rendered are silent.
    player->seekToTime(0.075);
    EXPECT_EQ(player->getReadPosition(), 75u);
    player->enable();
    const Mix end = render(*output, 8);
    EXPECT_EQ(end.left, (std::vector<float>{38, 38.5f, 39, 39.5f, 40, 0, 0, 0}));
    EXPECT_EQ(end.right[0], -38.0f);
    EXPECT_FALSE(player->isEnabled());
    EXPECT_EQ(player->getReadPosition(), 80u);

    // Before the start and past the end alike leave it at the end.
    for (double t : {-0.001, -5.0, 0.08, 9.0}) {
        // Moving off the end first makes sure that the 80 comes from the seek being tested and not
        // from where the player already stood.
        player->seek(3);
        player->seekToTime(t);
        EXPECT_EQ(player->getReadPosition(), 80u) << t;
    }
    player->start();
    gain->setValue(0.0f);
    // A gain of zero still uses up frames 0 and 1, so the next render goes on with 3 and 4.
    EXPECT_EQ(render(*output, 2).left, (std::vector<float>{0, 0}));
    gain->setValue(1.0f);
    EXPECT_EQ(render(*output, 2).left, (std::vector<float>{3, 4}));
    player->stop();
    EXPECT_FALSE(player->isEnabled());
    EXPECT_EQ(player->getReadPosition(), 0u);
}

TEST(AudioGraph, monoPlaysOnBothSidesAndDisconnectedNodesAreSilent)
{
    auto output = std::make_shared<OutputDeviceNode>(nullptr);
    auto gain = std::make_shared<GainNode>(1.0f);
    auto player = std::make_shared<BufferPlayerNode>(countingBuffer(1), 1000);
    player->connect(gain);
    // Connecting the same pair again must not add a second input, which would double the samples
    // to 2 and 4.
    player->connect(gain);
    gain->connect(output);
    EXPECT_EQ(gain->getNumInputs(), 1u);
    player->start();
    const Mix mix = render(*output, 2);
    EXPECT_EQ(mix.left, (std::vector<float>{1, 2}));
    EXPECT_EQ(mix.right, (std::vector<float>{1, 2}));

    player->disconnectAll();
    EXPECT_EQ(gain->getNumInputs(), 0u);
    EXPECT_EQ(player->getNumOutputs(), 0u);
    EXPECT_EQ(render(*output, 2).left, (std::vector<float>{0, 0}));
}

TEST(AudioDevices, theSeamReplacesTheList)
{
    testing::setOutputDevices({{"Speakers", "spk", 48000}, {"USB", "usb", 44100}}, "usb");
    const auto devices = Device::getOutputDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1]->getName(), "USB");
    EXPECT_EQ(Device::getDefaultOutput()->getKey(), "usb");
    EXPECT_EQ(Device::findDeviceByKey("spk")->getSampleRate(), 48000u);
    EXPECT_EQ(Device::findDeviceByKey("gone"), nullptr);
    testing::setOutputDevices({{"Speakers", "spk", 48000}}, "");
    EXPECT_EQ(Device::getDefaultOutput(), nullptr);
}

TEST(AudioContext, theMasterRoutesToItsOutputAndDropsEveryNodeOnRequest)
{
    // Must come before SDL starts its audio, as the driver is picked then. The final 0 keeps a
    // driver already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testing::setOutputDevices({{"Speakers", "spk", 44100}}, "spk");
    Context* context = Context::master();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getSampleRate(), 0u);
    context->setOutput(context->createOutputDeviceNode(Device::getDefaultOutput()));
    EXPECT_TRUE(context->isOutputOpen());
    EXPECT_EQ(context->getSampleRate(), 44100u);
    auto gain = context->makeGain(1.0f);
    auto player = context->makeBufferPlayer(countingBuffer());
    EXPECT_EQ(player->getSampleRate(), 44100u);
    player->connect(gain);
    gain->connect(context->getOutput());

    // Two frames of two channels. The 7s show that a disabled context writes zeros and does not
    // just leave the buffer alone.
    std::vector<float> out(4, 7.0f);
    context->mix(out.data(), 2);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 0})) << "a disabled context is silent";

    context->disconnectAllNodes();
    EXPECT_EQ(context->getOutput()->getNumInputs(), 0u);
    EXPECT_EQ(gain->getNumInputs(), 0u);
    EXPECT_EQ(player->getNumOutputs(), 0u);
}

} // namespace
} // namespace ks
