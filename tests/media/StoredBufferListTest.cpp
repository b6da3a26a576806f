/*
 * Exercises a list that decodes one music file at several sample rates in the background. A test
 * sets a file, asks for rates and polls until the worker is through, while the state moves from
 * Pending to Loaded or Failed; `clear` leads back to Empty. Rates stay in the order of their first
 * request, which is also the order of decoding. A missing file is refused at once by an exception,
 * but bad content shows up later, through the state and a status message.
 */
#include "media/StoredBufferList.h"

#include "MediaFixtures.h"

#include "core/StatusMessages.h"

#include "fw/Exception.h"

#include "support/LogCapture.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using test::media;
using Rates = std::vector<std::uint64_t>;

// True for a list that has not been asked for anything as well, so waiting on it tells something
// only after `requestSampleRates`.
bool settled(const StoredBufferList& list)
{
    return !list.isLoading();
}

TEST(StoredBufferList, ratesAreDecodedInTheOrderAsked)
{
    StoredBufferList list;
    list.setFile(media("long.flac"));
    EXPECT_EQ(list.getState(), StoredBufferList::Pending);
    list.requestSampleRates({48000});
    EXPECT_TRUE(list.isLoading());
    // The running worker takes the new rate; the call does not wait for it.
    list.requestSampleRates({44100, 48000});
    // 48000 was asked for twice but is listed once, at its first place.
    EXPECT_EQ(list.getSampleRates(), (Rates{48000, 44100}));
    EXPECT_TRUE(list.isLoading());
    EXPECT_FALSE(list.getBuffer(48000));

    // Latched over the polls, because the moment when 48000 is there without 44100 passes. If both
    // turned up between two polls the flag would stay false, which is why a long file is used.
    bool firstAlone = false;
    ASSERT_TRUE(test::waitFor([&] {
        const bool at48 = list.getBuffer(48000) != nullptr;
        const bool at44 = list.getBuffer(44100) != nullptr;
        firstAlone = firstAlone || (at48 && !at44);
        return at48 && at44;
    }));
    EXPECT_TRUE(firstAlone) << "44100 was ready no later than 48000";
    ASSERT_TRUE(test::waitFor([&] { return settled(list); }));
    EXPECT_EQ(list.getState(), StoredBufferList::Loaded);
    // The file lasts 300 s, so the frame count is 300 times the rate: 13,230,000 at 44100 Hz.
    EXPECT_EQ(list.getBuffer(44100)->getNumFramesWritten(), 300u * 44100);
    EXPECT_EQ(list.getBuffer(48000)->getNumFramesWritten(), 300u * 48000);
    EXPECT_TRUE(list.getPendingSampleRates().empty());
    // With nothing pending the answer is this marker instead of a rate.
    EXPECT_EQ(list.getNextPendingSampleRate(), 0xFFFFFFFFu);

    // A rate already there adds nothing; a new one is decoded by a new worker.
    list.requestSampleRates({48000});
    ASSERT_TRUE(test::waitFor([&] { return settled(list); }));
    EXPECT_EQ(list.getState(), StoredBufferList::Loaded);
    EXPECT_EQ(list.getSampleRates(), (Rates{48000, 44100}));
    list.requestSampleRates({22050});
    EXPECT_EQ(list.getSampleRates(), (Rates{48000, 44100, 22050}));
    ASSERT_TRUE(test::waitFor([&] { return list.getBuffer(22050) != nullptr; }));
    list.clear();
}

TEST(StoredBufferList, aRateNeverAskedForStartsNothing)
{
    StoredBufferList list;
    list.setFile(media("tone.flac"));
    // Looking up a buffer is not a request: the list stays Pending and no rate is queued.
    EXPECT_FALSE(list.getBuffer(44100));
    EXPECT_EQ(list.getState(), StoredBufferList::Pending);
    EXPECT_TRUE(list.getPendingSampleRates().empty());
    EXPECT_EQ(list.getNextPendingSampleRate(), 0xFFFFFFFFu);
}

TEST(StoredBufferList, aFileThatIsNoMusicFails)
{
    test::LogCapture log;
    StoredBufferList list;
    // The file exists, so `setFile` takes it. The trouble starts when the worker tries to open it
    // as audio.
    list.setFile(media("not-audio.mp3"));
    list.requestSampleRates({48000});
    ASSERT_TRUE(test::waitFor([&] { return settled(list); }));
    EXPECT_EQ(list.getState(), StoredBufferList::Failed);
    // A failed load also drops the file.
    EXPECT_FALSE(list.hasFile());
    const auto messages = takeStatusMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Audio file cannot be loaded.");
    EXPECT_FALSE(messages[0].replace);
    EXPECT_TRUE(log.contains(
        "Music loading exception, exception type: ks::AudioLoadingException, what: Couldn't open audio file"))
        << log.text();
    // Failed stays failed: asking again starts no worker.
    EXPECT_FALSE(list.getBuffer(48000));
    EXPECT_EQ(list.getState(), StoredBufferList::Failed);
    // Setting a file leads out of Failed. The rates asked of the old file are gone and have to be
    // requested again.
    list.setFile(media("tone.flac"));
    EXPECT_EQ(list.getState(), StoredBufferList::Pending);
    EXPECT_TRUE(list.getSampleRates().empty());
}

TEST(StoredBufferList, clearStopsALongDecode)
{
    StoredBufferList list;
    list.setFile(media("long.flac"));
    list.requestSampleRates({48000, 96000});
    ASSERT_TRUE(list.isLoading());
    // Called in the middle of a five-minute decode. The list is read right after it without a
    // wait, so it must already be Empty here.
    list.clear();
    EXPECT_EQ(list.getState(), StoredBufferList::Empty);
    EXPECT_TRUE(list.getFilePath().empty());
    EXPECT_TRUE(list.getSampleRates().empty());
    // Without a file a request is ignored and not kept for the file that comes next.
    list.requestSampleRates({48000});
    EXPECT_EQ(list.getState(), StoredBufferList::Empty);
    EXPECT_TRUE(list.getSampleRates().empty());
}

TEST(StoredBufferList, aMissingFileLeavesTheListAsItWas)
{
    StoredBufferList list;
    list.setFile(media("tone.flac"));
    try {
        // The throw has to come before anything is changed, since the path and the state of the
        // earlier file are expected back untouched.
        list.setFile(media("missing.flac"));
        FAIL() << "took a missing file";
    } catch (const fw::Exception& e) {
        EXPECT_STREQ(e.what(), "File does not exist");
    }
    EXPECT_EQ(list.getFilePath(), media("tone.flac"));
    EXPECT_EQ(list.getState(), StoredBufferList::Pending);
}

} // namespace
} // namespace ks
