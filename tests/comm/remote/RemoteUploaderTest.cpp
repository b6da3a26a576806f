// The remote's show uploader against a command queue with no port: the test answers each queued
// command as the remote would, so every step of the phase machine, its limits and its watchdog
// are driven one by one.
#include "PropRig.h"

#include "comm/remote/RemoteUploader.h"
#include "core/StatusMessages.h"
#include "formats/DataCache.h"
#include "formats/QsfCommand.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "utils/Base64.h"

#include <gtest/gtest.h>

#include <regex>

using ks::RemoteUploader;
using ks::RemoteType;
using ks::test::FakeClock;
using ks::test::PropRig;

namespace {

// Each record takes 12 bytes in a transfer, so the count fixes the sizes the tests expect: 3
// records make 36 bytes, 84 make 1008. The fields grow with the index, so records differ from one
// another and a block cut at the wrong offset shows up in a comparison.
ks::QsfCommandList qsfShow(size_t records, const std::string& name = "Night")
{
    ks::QsfCommandList list;
    list.name = name;
    for (size_t i = 0; i < records; ++i)
        list.commands.push_back({uint32_t(0x53435000 + i), uint32_t(i * 7), uint32_t(0x42000000 + i)});
    return list;
}

// Builds its list from the count alone, under the default name, so a test can call qsfShow with
// the same count and get equal data to compare the commands with.
std::shared_ptr<ks::DataCache> qsfCache(size_t records)
{
    auto cache = std::make_shared<ks::RqCache>(ks::DeviceSegment(), 0);
    cache->setQsfData(qsfShow(records));
    return cache;
}

// A compiled pixel show as the generator hands it over.
class PixelCache : public ks::DataCache {
public:
    // In the initializer the name in parentheses is the parameter, which hides the member of the
    // same name; the base class gets an empty segment and 0.
    explicit PixelCache(std::string data) : DataCache(ks::DeviceSegment(), 0), data(std::move(data)) {}
    size_t getBinarySize() const override { return data.size(); }
    std::string getRqvData() override { return data; }
    bool isEmpty() const override { return data.empty(); }
    std::string data;
};

// Taking the messages also empties the store, so a second call returns only what was posted in
// between.
std::vector<std::string> statusTexts()
{
    std::vector<std::string> texts;
    for (const auto& message : ks::takeStatusMessages())
        texts.push_back(message.text);
    return texts;
}

// Wires an uploader to a queue that nothing else empties: a test calls next() to take a command
// and answer() or noAnswer() to run its handler, which may queue the following one. The defaults
// select the block transfer with hex blocks of 480 bytes.
struct UploadRig {
    explicit UploadRig(int date = 20210803, RemoteType kind = RemoteType::Classic, const std::string& product = "K101")
        : props(date)
    {
        // Set after the uploader was built but before an upload starts, which is early enough for
        // the block size and the binary choice to follow it.
        props.rqFirmware->remoteKind = kind;
        prop = props.prop("GRP>R:s;DA:2a;FL:IG---+");
        prop->mainVariables->setProductId(product);
        // Drops messages left by earlier tests, because the tests compare the complete list of
        // status texts.
        statusTexts();
    }

    // The next queued command; empty when none.
    std::string next()
    {
        // An empty queue leaves `pending` as it was, so an answer given after an empty result
        // would go to the previous command a second time.
        auto record = props.queue->popFront();
        if (!record)
            return {};
        // Keeps the whole record, not just its text, since answer() needs the handler that came
        // with it.
        pending = *record;
        return record->command;
    }
    // Answers the command `next` returned.
    void answer(const std::vector<std::string>& lines, const std::string& final = "CMD>OK")
    {
        // The reply starts with the echo of the command, then the given lines, then the final
        // line, each closed by CR LF. Answering "hswr 0x2a,h" with no lines gives "hswr 0x2a,h",
        // CR LF, "CMD>OK", CR LF. An empty `final` leaves the closing line out.
        std::string text = pending.command + "\r\n";
        for (const auto& line : lines)
            text += line + "\r\n";
        if (!final.empty())
            text += final + "\r\n";
        pending.dispatch(ks::RemoteCmdList(pending.command, text, false));
    }
    // Answers with silence, as the serial loop reports a remote that never replied.
    void noAnswer() { pending.dispatch(ks::RemoteCmdList(pending.command, "", false)); }

    // Declared before the uploader, as is the clock: members are built in order of declaration,
    // and the uploader's initializer uses the queue, the list and the clock function.
    PropRig props;
    FakeClock clock{100.0};
    RemoteUploader uploader{props.queue, props.list, clock.fn()};
    ks::SlaveDeviceRef prop;
    ks::RemoteCmd pending{""};
};

} // namespace

// The successful path from start to end. Each answer makes the uploader queue exactly one further
// command: init, three data blocks, close, erase of the old file, bank list, free memory. The old
// file is erased only after the new one is closed, so a transfer that breaks earlier leaves the
// old show in place.
TEST(RemoteUploader, uploadsQsfShowThroughEveryPhase)
{
    ks::test::LogCapture log;
    UploadRig rig;
    // The uid given here is what the later "fd" command must name. Index 1 is written as b2 in the
    // init command, which counts banks from one.
    rig.prop->mainVariables->setBank(1, {"Old", "abcd1234", 400, 0});
    const auto show = qsfShow(84);
    rig.uploader.uploadQsfSequence(rig.prop, 1, qsfCache(84));
    EXPECT_TRUE(rig.props.queue->locked);
    EXPECT_TRUE(rig.uploader.uploading);
    EXPECT_TRUE(rig.prop->uploading);

    EXPECT_TRUE(std::regex_match(rig.next(), std::regex("hswr 0x2a,[0-9a-f]{4}0c2a,i,b2,1008,Night")));
    rig.answer({});
    // Two hex digits stand for a byte, so 960 characters are a block of 480 bytes. The 1008 bytes
    // split into 480, 480 and a last block of 48.
    const std::string hex = show.toHex();
    EXPECT_EQ(rig.next(), "hswr 0x2a,o0," + hex.substr(0, 960));
    rig.answer({"HRQ>R:480"});
    EXPECT_EQ(rig.next(), "hswr 0x2a,o480," + hex.substr(960, 960));
    // The offset just requested over the total, rounded down: 480 * 100 / 1008 = 47.6, stored as
    // 47.
    EXPECT_EQ(rig.prop->uploadProgress, 47);
    rig.answer({"HRQ>R:960"});
    EXPECT_EQ(rig.next(), "hswr 0x2a,o960," + hex.substr(1920));
    // A requested offset equal to the file size means that nothing is left to send, so the close
    // follows instead of another block.
    rig.answer({"HRQ>R:1008"});
    EXPECT_EQ(rig.next(), "hswr 0x2a,h");
    rig.answer({});
    EXPECT_EQ(rig.next(), "dcmd 0x2a,fd abcd1234");
    rig.answer({});
    EXPECT_EQ(rig.next(), "dcmd 0x2a,sd");
    rig.answer({"DCR>2:9a0c2a 1008 0 [Night]"});
    EXPECT_EQ(rig.next(), "dcmd 0x2a,fsi");
    // The number in the last reply becomes the prop's free memory, and handling that reply also
    // releases the lock and ends the upload.
    rig.answer({"DCR>300"});
    EXPECT_EQ(rig.next(), "");

    EXPECT_FALSE(rig.props.queue->locked);
    EXPECT_FALSE(rig.uploader.uploading);
    EXPECT_FALSE(rig.prop->uploading);
    EXPECT_EQ(rig.prop->uploadProgress, -1);
    EXPECT_EQ(rig.prop->mainVariables->freeMemory, 300);
    EXPECT_EQ(rig.prop->getLastMessage().text, "");
    // The fake clock was not advanced, hence a duration of 0.
    EXPECT_EQ(statusTexts(), std::vector<std::string>{"Upload finished 0 sec"});
    EXPECT_TRUE(log.contains("UPLOAD QSF STATISTICS"));
    EXPECT_TRUE(log.contains("Num. of blocks: 3\n"));
}

// With no uid stored for the bank there is nothing to name in an erase, so the step between close
// and bank list is left out.
TEST(RemoteUploader, bankWithoutUidIsNotErased)
{
    UploadRig rig;
    rig.uploader.uploadQsfSequence(rig.prop, 0, qsfCache(3));
    rig.next();
    rig.answer({});
    rig.next();
    // 3 records of 12 bytes: the prop asks for the offset just past the end, which completes the
    // data phase.
    rig.answer({"HRQ>R:36"});
    EXPECT_EQ(rig.next(), "hswr 0x2a,h");
    rig.answer({});
    EXPECT_EQ(rig.next(), "dcmd 0x2a,sd");
}

// Up to 20210720 the size is 128 whatever the kind or encoding. From 20210721 the hex size is 480,
// or 384 for the New kind, and binary doubles it to 960 and 768.
TEST(RemoteUploader, blockSizesFollowTheRemoteFirmware)
{
    struct Case {
        int date;
        RemoteType kind;
        bool binary;
        int size;
    };
    const Case cases[] = {
        {20210720, RemoteType::Classic, false, 128}, {20210720, RemoteType::New, true, 128},
        {20210721, RemoteType::Classic, false, 480}, {20210721, RemoteType::New, false, 384},
        {20210721, RemoteType::Classic, true, 960},  {20210721, RemoteType::New, true, 768},
        {20210721, RemoteType::Pro, false, 480},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoteUploader::blockSizeFor(c.date, c.kind, c.binary), c.size) << c.date << " " << int(c.kind);

    // Three leading bytes, the payload and two trailing bytes make 8. The length is passed because
    // the text holds a zero byte, and the literal is split because "\x03abc" would be read as one
    // long hex escape.
    EXPECT_EQ(ks::RemoteUploadContainer::frame("abc"), std::string("\x7f\x00\x03" "abc\x4a\x26", 8));
    // Empty data gives an empty string, not a frame with nothing in it.
    EXPECT_EQ(ks::RemoteUploadContainer::frame(""), "");
}

// Binary blocks need all three conditions at once: remote firmware from 20250306, prop firmware
// from 20250306, and the New kind. Each later row breaks one of them, the dates by a single day,
// and must fall back to hex.
TEST(RemoteUploader, pixelShowIdAndBinaryRule)
{
    struct Case {
        int remoteDate;
        int propFirmware;
        RemoteType kind;
        bool binary;
    };
    const Case cases[] = {
        {20250306, 20250306, RemoteType::New, true},     {20250305, 20250306, RemoteType::New, false},
        {20250306, 20250305, RemoteType::New, false},    {20250306, 20250306, RemoteType::Classic, false},
        {20250306, 20250306, RemoteType::Pro, false},
    };
    // The first four bytes become the file id in reverse order, 01 02 03 04 giving 04030201. The
    // rest is line feeds, so a binary block must carry that byte raw inside a command. The total
    // is 4 + 1500 = 1504.
    const std::string show = std::string("\x01\x02\x03\x04", 4) + std::string(1500, '\n');
    for (const auto& c : cases) {
        UploadRig rig(c.remoteDate, c.kind, "R101");
        rig.prop->mainVariables->firmwareVersion = c.propFirmware;
        rig.uploader.uploadZpoiSequence(rig.prop, 0, "Pix", std::make_shared<PixelCache>(show));
        auto container = rig.uploader.getContainer();
        ASSERT_TRUE(container);
        EXPECT_EQ(container->binary, c.binary) << c.remoteDate << " " << c.propFirmware << " " << int(c.kind);
        // Both dates in the table lie past the 128-byte limit, so the kind and the encoding alone
        // decide the size.
        const int size = c.binary ? 768 : (c.kind == RemoteType::New ? 384 : 480);
        EXPECT_EQ(container->blockSize, size);
        EXPECT_EQ(rig.next(), "hswr 0x2a,04030201,e,b1,1504,Pix");
        rig.answer({});
        const std::string data = rig.next();
        if (c.binary) {
            // A capital O marks a framed binary block, a small o a hex one.
            EXPECT_EQ(data, "hswr 0x2a,O0," + ks::RemoteUploadContainer::frame(show.substr(0, 768)));
        } else {
            // The prefix "hswr 0x2a,o0," has 13 characters; the nine after it are the id bytes and
            // the first digit of 0a, the line feed. The full length is 13 + 2 * 384 = 781 for New
            // and 13 + 2 * 480 = 973 otherwise.
            EXPECT_EQ(data.substr(0, 22), "hswr 0x2a,o0,010203040");
            EXPECT_EQ(data.size(), 13u + 2 * size_t(size));
        }
    }
}

TEST(RemoteUploader, pixelShowRefusals)
{
    UploadRig rig(20250306, RemoteType::New, "K101");
    rig.uploader.uploadZpoiSequence(rig.prop, 0, "Pix", std::make_shared<PixelCache>("abcd"));
    EXPECT_EQ(rig.next(), "") << "only the second-generation line takes pixel shows";
    EXPECT_FALSE(rig.uploader.uploading);

    // The prop is still a K101 here, so the message also shows that the memory check runs before
    // the product check can turn the upload away silently. Four bytes do not fit into 2, and index
    // 5 is reported as Bank 6.
    rig.prop->mainVariables->totalMemory = 100;
    rig.prop->mainVariables->storeFreeMemory(2);
    rig.uploader.uploadZpoiSequence(rig.prop, 5, "Pix", std::make_shared<PixelCache>("abcd"));
    EXPECT_EQ(rig.prop->getLastMessage().text, "Sequence is too large for upload to Bank 6");
}

// Walks through five data replies. No request line, an unknown one and a plain request for 0 all
// lead to offset 0; the last two ask for 480. The requests are recorded per reply, so the first
// block, sent without being asked for, is not in the list.
TEST(RemoteUploader, dataReplyWithoutRequestRestartsAtZeroAndRepeatsAreCounted)
{
    UploadRig rig;
    rig.uploader.uploadQsfSequence(rig.prop, 0, qsfCache(84));
    rig.next();
    rig.answer({});
    rig.next();
    rig.answer({});
    EXPECT_EQ(rig.next().substr(0, 13), "hswr 0x2a,o0,");
    rig.answer({"HRQ>X:5"});
    EXPECT_EQ(rig.next().substr(0, 13), "hswr 0x2a,o0,");
    rig.answer({"HRQ>R:0"});
    EXPECT_EQ(rig.next().substr(0, 13), "hswr 0x2a,o0,");
    rig.answer({"HRQ>R:480"});
    rig.next();
    rig.answer({"HRQ>R:480"});
    auto container = rig.uploader.getContainer();
    // Repeats are counted against the request before: two for the second and third 0, one for the
    // second 480. The longest run counts repeats, not requests, so three zeros in a row give 2.
    EXPECT_EQ(container->repeatCount, 3);
    EXPECT_EQ(container->maxRepeatRun, 2) << "offset 0 three times in a row";
    EXPECT_EQ(container->requestedBlocks, (std::vector<std::string>{"0", "0", "0", "480", "480"}));
}

TEST(RemoteUploader, refusedInitGivesUpOnTheTenthAndKeepsTheOldShow)
{
    UploadRig rig;
    rig.prop->mainVariables->setBank(0, {"Old", "abcd1234", 400, 0});
    rig.uploader.uploadQsfSequence(rig.prop, 0, qsfCache(3));
    int inits = 0;
    std::string command;
    // Matches a close command as well, so a count of exactly 10 also proves that no close was sent
    // after the last refused init.
    while ((command = rig.next()).rfind("hswr", 0) == 0) {
        ++inits;
        rig.answer({}, "CMD>Error 2");
    }
    EXPECT_EQ(inits, 10);
    EXPECT_EQ(command, "dcmd 0x2a,sd") << "no close and no erase";
    // The bank list and free memory are still read after a failure, and the lock is held until
    // both are answered.
    rig.answer({"DCR>1:abcd1234 400 0 [Old]"});
    EXPECT_EQ(rig.next(), "dcmd 0x2a,fsi");
    rig.answer({"DCR>300"});
    EXPECT_EQ(rig.prop->getLastMessage().text, "ERROR: Can't write data");
    EXPECT_FALSE(rig.props.queue->locked);
    // The status line names the bank counted from one and drops the "ERROR: " prefix that the
    // prop's own message keeps.
    EXPECT_EQ(statusTexts(), std::vector<std::string>{"Upload to Bank 1 failed: Can't write data"});
}

TEST(RemoteUploader, checksRunOutAfterTenAndTheTransferFailsWithoutErasing)
{
    ks::test::LogCapture log;
    UploadRig rig;
    rig.prop->mainVariables->setBank(0, {"Old", "abcd1234", 400, 0});
    rig.uploader.uploadQsfSequence(rig.prop, 0, qsfCache(84));
    rig.next();
    rig.answer({});
    rig.next();
    // Silence after a data block does not resend the block; the uploader first asks with "s" how
    // far the prop has got.
    rig.noAnswer();
    int checks = 0;
    std::string command;
    // Compares the whole command, so the loop ends on the close. A file was opened here, unlike
    // with a refused init, and it has to be closed although the transfer failed.
    while ((command = rig.next()) == "hswr 0x2a,s") {
        ++checks;
        rig.answer({}, "CMD>Error 3");
    }
    EXPECT_EQ(checks, 10);
    EXPECT_EQ(command, "hswr 0x2a,h");
    rig.answer({});
    EXPECT_EQ(rig.next(), "dcmd 0x2a,sd") << "a failed transfer erases no show";
    rig.answer({"DCR>1:abcd1234 400 0 [Old]"});
    EXPECT_EQ(rig.next(), "dcmd 0x2a,fsi");
    rig.answer({"DCR>300"});
    EXPECT_EQ(rig.prop->getLastMessage().text, "ERROR: Uploading show interrupted");
    EXPECT_EQ(statusTexts(), std::vector<std::string>{"Upload to Bank 1 failed: Uploading show interrupted"});
    EXPECT_TRUE(log.contains("UPLOAD QSF STATISTICS")) << "failures still log their statistics";
}

TEST(RemoteUploader, checkReplyWithShortAllocationFails)
{
    UploadRig rig;
    rig.uploader.uploadQsfSequence(rig.prop, 0, qsfCache(84));
    rig.next();
    rig.answer({});
    rig.next();
    // A negative offset cannot be served and leads to the same check as an error or silence.
    rig.answer({"HRQ>R:-1"});
    EXPECT_EQ(rig.next(), "hswr 0x2a,s");
    // S is compared with the size announced at init. 1000 is less than 1008, so the transfer fails
    // even though the offset 480 beside it would be usable.
    rig.answer({"HRQ>R:480;S:1000"});
    EXPECT_EQ(rig.next(), "hswr 0x2a,h");
    rig.answer({});
    EXPECT_EQ(rig.next(), "dcmd 0x2a,sd");
    rig.answer({});
    rig.next();
    rig.answer({"DCR>300"});
    EXPECT_EQ(rig.prop->getLastMessage().text, "ERROR: Bad memory allocation\n\nTry Format memory button.");
    // Only the first line of the message reaches the status line; the hint about formatting stays
    // with the prop.
    EXPECT_EQ(statusTexts(), std::vector<std::string>{"Upload to Bank 1 failed: Bad memory allocation"});
}

TEST(RemoteUploader, checkReplyResumesAtTheReportedOffset)
{
    UploadRig rig;
    rig.uploader.uploadQsfSequence(rig.prop, 0, qsfCache(84));
    rig.next();
    rig.answer({});
    rig.next();
    rig.answer({}, "CMD>Error 3");
    EXPECT_EQ(rig.next(), "hswr 0x2a,s");
    // S equals the full 1008 bytes, so the offset in R is accepted and sending goes on from there
    // rather than from zero.
    rig.answer({"HRQ>R:480;S:1008"});
    EXPECT_EQ(rig.next().substr(0, 15), "hswr 0x2a,o480,");
    EXPECT_EQ(rig.uploader.getContainer()->checkFileCalls, 1);
}

TEST(RemoteUploader, watchdogLimitsPerPhase)
{
    UploadRig rig;
    rig.uploader.uploadQsfSequence(rig.prop, 0, qsfCache(84));
    rig.next();
    // The limits are strict: an idle time equal to the limit passes, and the smallest step beyond
    // it fires the watchdog on the next update().
    rig.clock.advance(10.0);
    rig.uploader.update();
    EXPECT_EQ(rig.next(), "") << "the init phase allows 10 s";
    rig.clock.advance(0.01);
    rig.uploader.update();
    // An init that went unanswered is followed by a close, while one that was refused is not.
    EXPECT_EQ(rig.next(), "hswr 0x2a,h");
    // The text waits in the container until the transfer ends; the second half shows it arriving
    // at the prop after the last reply.
    EXPECT_EQ(rig.uploader.getContainer()->message,
              "WATCHDOG: Init Upload show interrupted\nUpload phase: Init Upload\n\nTry Reset remote button.");

    UploadRig data;
    data.uploader.uploadQsfSequence(data.prop, 0, qsfCache(84));
    data.next();
    data.answer({});
    data.next();
    data.clock.advance(2.0);
    data.uploader.update();
    EXPECT_EQ(data.next(), "") << "exactly 2.0 s idle is still alive";
    data.clock.advance(0.001);
    data.uploader.update();
    // Firing in the data phase does not end the upload at once: the close, the bank list and the
    // free memory query still run, and only then is the lock released.
    EXPECT_EQ(data.next(), "hswr 0x2a,h");
    data.answer({});
    EXPECT_EQ(data.next(), "dcmd 0x2a,sd");
    data.answer({});
    data.next();
    data.answer({"DCR>300"});
    EXPECT_EQ(data.prop->getLastMessage().text,
              "WATCHDOG: Uploading show interrupted\nUpload phase: Uploading Data\n\nTry Reset remote button.");
    EXPECT_FALSE(data.props.queue->locked);
    EXPECT_EQ(statusTexts(), std::vector<std::string>{"Upload to Bank 1 failed: Uploading show interrupted"});
}

// Once the uploader is past the close there is nothing left to wind up, so the timeout sets the
// message and frees the queue directly, with the bank list still unanswered.
TEST(RemoteUploader, watchdogEndsALaterPhaseAtOnce)
{
    UploadRig rig;
    rig.uploader.uploadQsfSequence(rig.prop, 0, qsfCache(3));
    rig.next();
    rig.answer({});
    rig.next();
    rig.answer({"HRQ>R:36"});
    rig.next();
    rig.answer({});
    EXPECT_EQ(rig.next(), "dcmd 0x2a,sd");
    rig.clock.advance(2.5);
    rig.uploader.update();
    EXPECT_EQ(rig.prop->getLastMessage().text,
              "WATCHDOG: Interrupted!\nUpload phase: Load Banks\n\nTry Reset remote button.");
    EXPECT_FALSE(rig.uploader.uploading);
    EXPECT_FALSE(rig.props.queue->locked);
}

// Handlers of an ended transfer can still be called, because a reply may arrive after the watchdog
// fired. Such a handler must act on neither the prop nor the phase of the transfer that has
// started since.
TEST(RemoteUploader, aLateReplyOfAnEndedTransferReachesNoLaterOne)
{
    UploadRig rig;
    rig.props.list->update({ks::RemoteCmdLine("GRP>R:s;DA:2a;FL:IG---+"), ks::RemoteCmdLine("GRP>R:s;DA:2b;FL:IG---+")});
    const auto other = rig.props.list->getSlaves(false).back();
    other->mainVariables->setProductId("K101");
    rig.uploader.uploadQsfSequence(rig.prop, 0, qsfCache(3));
    rig.next();
    rig.answer({});
    rig.next();
    rig.answer({"HRQ>R:36"});
    rig.next();
    rig.answer({});
    ASSERT_EQ(rig.next(), "dcmd 0x2a,sd");
    // Its reply is on the way when the watchdog ends the transfer, and the next prop's starts.
    const ks::RemoteCmd late = rig.pending;
    rig.clock.advance(2.5);
    rig.uploader.update();
    ASSERT_FALSE(rig.uploader.uploading);
    rig.uploader.uploadQsfSequence(other, 0, qsfCache(3));
    EXPECT_EQ(rig.next().rfind("hswr 0x2b,", 0), 0u);
    rig.answer({});
    EXPECT_EQ(rig.next().rfind("hswr 0x2b,o0,", 0), 0u);

    // If the running transfer took this reply, the second prop's bank 0 would be named Old and a
    // further command would be queued while its data block is still out.
    late.dispatch(ks::test::PropRig::reply(late.command, {"DCR>1:abcd1234 400 0 [Old]"}));
    EXPECT_EQ(other->mainVariables->getBank(0).name, "");
    EXPECT_EQ(rig.props.queue->size(), 0u) << "the running transfer asked for nothing";
    // `pending` is still the second prop's data block, so this proves that its transfer goes on
    // undisturbed.
    rig.answer({"HRQ>R:36"});
    EXPECT_EQ(rig.next(), "hswr 0x2b,h");
}

// Here nothing waits for a reply: all commands are queued in one go, and the last one carries the
// flag that releases the lock. A data line holds 18 records, so 19 make two lines starting at 0
// and 18.
TEST(RemoteUploader, olderRemoteQueuesTheWholeUpload)
{
    UploadRig rig(20180813);
    const auto show = qsfShow(19);
    rig.uploader.uploadQsfSequence(rig.prop, 2, qsfCache(19));
    // Taken straight from the queue because the test checks the fields of each record, such as
    // follow-up, delay and progress, and answers none of them.
    std::vector<ks::RemoteCmd> records;
    while (auto record = rig.props.queue->popFront())
        records.push_back(*record);
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0].command, "ldson 0x2a");
    EXPECT_EQ(records[1].command, "ldsclear 0x2a,2");
    EXPECT_EQ(records[1].followUp, "loprc 0x2a");
    EXPECT_EQ(records[2].command.rfind("ldswrite 0x2a,2,0,", 0), 0u);
    EXPECT_EQ(records[3].command.rfind("ldswrite 0x2a,2,18,", 0), 0u);
    EXPECT_EQ(records[2].progressValue, 0);
    // Progress counts the data lines already queued before this one: one of two gives 50.
    EXPECT_EQ(records[3].progressValue, 50);
    EXPECT_EQ(records[3].delayAfterMs, 10);
    EXPECT_TRUE(records[3].retryOnError1);
    EXPECT_EQ(records[4].command, "ldsupdate 0x2a,2,-1");
    EXPECT_EQ(records[5].command, "ldsoff 0x2a");
    EXPECT_EQ(records[5].progressValue, 100);
    EXPECT_EQ(records[6].command, "slist 0x2a");
    EXPECT_TRUE(records[6].releaseLock);
    // Popping a record does not release anything; the flag on the last one takes effect only when
    // the command is carried out.
    EXPECT_TRUE(rig.props.queue->locked);

    // Record 0 carries the bank digit in the low byte of its first word.
    const auto bytes = ks::utils::decodeBase64ToUint8(records[2].command.substr(18, 16));
    ASSERT_EQ(bytes.size(), 12u);
    // Words are sent most significant byte first, so index 3 is the low byte. It is 0 in the first
    // record, and OR with 0x32, the character 2, puts the bank index there.
    EXPECT_EQ(bytes[3], uint8_t((show.commands[0].timeOffset & 0xff) | 0x32));

    // Far beyond both the 10 s and the 2 s limit of the block transfer.
    rig.clock.advance(60);
    rig.uploader.update();
    EXPECT_TRUE(rig.uploader.uploading) << "older remotes have no watchdog";
}

// A bad bank index or an empty show is refused without a word, leaving the prop's last message
// alone. A show that does not fit is refused with a message. Neither case locks the queue.
TEST(RemoteUploader, entryRefusals)
{
    UploadRig rig;
    rig.prop->setLastMessage("kept");
    rig.uploader.uploadQsfSequence(rig.prop, 4, qsfCache(3));
    rig.uploader.uploadQsfSequence(rig.prop, -1, qsfCache(3));
    rig.uploader.uploadQsfSequence(rig.prop, 0, qsfCache(0));
    EXPECT_EQ(rig.next(), "");
    EXPECT_EQ(rig.prop->getLastMessage().text, "kept");
    EXPECT_FALSE(rig.props.queue->locked);

    rig.prop->mainVariables->totalMemory = 100;
    // The show needs 36 bytes and only 10 are free.
    rig.prop->mainVariables->storeFreeMemory(10);
    rig.uploader.uploadQsfSequence(rig.prop, 2, qsfCache(3));
    EXPECT_EQ(rig.prop->getLastMessage().text, "Sequence is too large for upload to Bank 3");
    EXPECT_EQ(rig.next(), "");

    UploadRig other(20210803, RemoteType::Classic, "R101");
    other.uploader.uploadQsfSequence(other.prop, 0, qsfCache(3));
    EXPECT_EQ(other.next(), "") << "a second-generation prop takes no QSF show";
    EXPECT_FALSE(other.uploader.uploading);
}

TEST(RemoteUploader, eraseBankOnSelectedProps)
{
    UploadRig rig;
    // The erase goes to the selected props and takes no prop as an argument.
    rig.prop->selected = true;
    rig.prop->mainVariables->setBank(1, {"Old", "abcd1234", 400, 0});
    rig.uploader.eraseBank(1);
    // The "sm" command counts banks from one, so index 1 becomes 2, and "fd" names the file by its
    // uid. Reading the queue also empties it, which the checks below rely on.
    EXPECT_EQ(rig.props.queuedCommands(),
              (std::vector<std::string>{"dcmd 0x2a,sm 2 0", "dcmd 0x2a,fd abcd1234", "dcmd 0x2a,sd"}));
    EXPECT_TRUE(rig.prop->uploadPending);

    rig.uploader.eraseBank(4);
    EXPECT_TRUE(rig.props.queuedCommands().empty());

    rig.props.queue->lock();
    rig.uploader.eraseBank(0);
    EXPECT_TRUE(rig.props.queuedCommands().empty()) << "a transfer holds the queue";
    rig.props.queue->unlock();
    rig.uploader.eraseBank(2);
    EXPECT_TRUE(rig.props.queuedCommands().empty()) << "bank 3 lists no show file: no erase without its id";
    EXPECT_FALSE(rig.props.list->getSlaves(false).empty());

    // Older remotes clear a bank by its index, counted from zero, so no uid is needed and the prop
    // has none set here.
    UploadRig old(20180813);
    old.prop->selected = true;
    old.uploader.eraseBank(3);
    EXPECT_EQ(old.props.queuedCommands(),
              (std::vector<std::string>{"ldson 0x2a", "ldsclear 0x2a,3", "ldsoff 0x2a", "slist 0x2a"}));
}
