// The upload's events as an observer other than the memo sees them: their order, their values,
// and the answer to EOT, which nothing waits for.
#include "ScriptedDevice.h"
#include "firmware/FirmwareUpload.h"
#include "firmware/ImageIdentity.h"
#include "serial/ReceiveText.h"
#include "sim/Doser.h"
#include "text/Sha256.h"

#include <gtest/gtest.h>
#include <memory>

namespace events = firmware::events;

namespace {

// Keeps a copy of each event in arrival order, so a test can look at the whole sequence after the
// upload has returned. It is handed to the engine as its observer and steers nothing.
struct Recorder : firmware::UploadObserver {
    void onEvent(const firmware::UploadEvent& event) override { seen.push_back(event); }

    // Filters by the variant's active alternative and keeps arrival order. The result is empty
    // when the event never came, which is why callers use at(0), which throws, or assert the size
    // before indexing.
    template <typename Event> std::vector<Event> all() const {
        std::vector<Event> found;
        for (const firmware::UploadEvent& event : seen) {
            if (const auto* e = std::get_if<Event>(&event)) {
                found.push_back(*e);
            }
        }
        return found;
    }

    std::vector<firmware::UploadEvent> seen;
};

struct EventRig {
    Doser doser;
    // The lambda holds this rig's address and calls its doser, so the rig must stay where it was
    // built for as long as the device is used.
    ScriptedDevice device{[this](ScriptedDevice& d, std::string_view chunk) { doser(d, chunk); }};
    serial::ReceiveText rx;
    Recorder recorder;
    bool rescue = false;
    std::unique_ptr<firmware::FileBufferArray> buffer =
        std::make_unique<firmware::FileBufferArray>();

    // The device is passed twice, as the port and as the waits, so no real time passes. The buffer
    // is never filled, because these tests check counts, positions and replies rather than image
    // content. The rescue flag is read when the engine asks, not when the context is built.
    firmware::UploadEnd upload(std::int32_t fileSize) {
        const firmware::UploadContext ctx{device, rx, device, recorder, [this] { return rescue; }};
        return firmware::runUpload(ctx, *buffer, fileSize, "/home/owner/firmware/doser.bin").end;
    }
};

} // namespace

TEST(UploadEvents, TellEveryStageOfASuccessfulUploadInOrder) {
    EventRig rig;
    ASSERT_EQ(rig.upload(300), firmware::UploadEnd::Success);
    const auto& seen = rig.recorder.seen;
    // Stages once each, then data bytes and blocks, then the end.
    std::vector<std::size_t> order;
    for (const firmware::UploadEvent& event : seen) {
        // Neighbouring events of one type collapse to a single entry, so repeated polls count as
        // one stage. Data bytes are skipped without touching the last entry. BlockSent and
        // BlockAcknowledged alternate, so all three pairs survive.
        if (!std::holds_alternative<events::DataByteSent>(event) &&
            (order.empty() || order.back() != event.index())) {
            order.push_back(event.index());
        }
    }
    // The by-value parameter turns a bare event into the variant, so the expected indexes follow
    // the variant's own order of alternatives.
    const auto indexOf = [](firmware::UploadEvent event) { return event.index(); };
    const std::vector<std::size_t> expected = {
        indexOf(events::PortCycled{}),   indexOf(events::ResetRequested{}),
        indexOf(events::ResetChecked{}), indexOf(events::Announced{}),
        indexOf(events::WakeByteSent{}), indexOf(events::NakPolled{}),
        indexOf(events::NakWaitEnded{}), indexOf(events::TransferStarted{}),
        indexOf(events::BlockSent{}),    indexOf(events::BlockAcknowledged{}),
        indexOf(events::BlockSent{}),    indexOf(events::BlockAcknowledged{}),
        indexOf(events::BlockSent{}),    indexOf(events::BlockAcknowledged{}),
        indexOf(events::EotSent{}),      indexOf(events::Finished{}),
    };
    EXPECT_EQ(order, expected);
    EXPECT_EQ(rig.recorder.all<events::PortCycled>().at(0).device, "/dev/cu.scripted");
    EXPECT_EQ(rig.recorder.all<events::Announced>().at(0).fileName, "doser.bin");
    EXPECT_TRUE(rig.recorder.all<events::ResetChecked>().at(0).answered);
    EXPECT_EQ(rig.recorder.all<events::WakeByteSent>().at(0).received.excerpt, "\x15");
    EXPECT_TRUE(rig.recorder.all<events::NakWaitEnded>().at(0).nakSeen);
    const auto started = rig.recorder.all<events::TransferStarted>().at(0);
    EXPECT_EQ(started.fileSize, 300);
    // 300 / 128 + 1 = 3 blocks; the last carries 44 image bytes and 84 of filler.
    EXPECT_EQ(started.blockCount, 3);
    const auto data = rig.recorder.all<events::DataByteSent>();
    // Filler bytes are reported as well: 3 * 128 = 384. The assertion also guards the index 383
    // below.
    ASSERT_EQ(data.size(), 384u);
    EXPECT_EQ(data[383].position, 383);
    // Positions count from 0 but blocks from 1, so position 383 lies in block 383 / 128 + 1 = 3.
    EXPECT_EQ(data[383].blockIndex, 3);
    // bytesSent is a running total over the blocks, not the size of this one.
    EXPECT_EQ(rig.recorder.all<events::BlockSent>().at(2).bytesSent, 384);
}

TEST(UploadEvents, TheAnswerToEotIsReportedAndKeptOutOfTheReceiveText) {
    // ACK, NAK and silence in turn: the upload succeeds whichever comes.
    for (const std::string& reply : {std::string{'\x06'}, std::string{'\x15'}, std::string()}) {
        SCOPED_TRACE(testing::PrintToString(reply));
        EventRig rig;
        rig.doser.faults.eotReply = reply;
        ASSERT_EQ(rig.upload(200), firmware::UploadEnd::Success);
        const auto finished = rig.recorder.all<events::Finished>();
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished[0].eotAnswer.excerpt, reply);
        EXPECT_EQ(finished[0].readError, "");
        // An appended answer would show here even when it is an ACK, as two bytes instead of one.
        EXPECT_EQ(rig.rx.bytes(), "\x06") << "the last block's ACK, as before";
    }
}

TEST(UploadEvents, EndsWithoutABlockSayWhy) {
    {
        EventRig rig;
        ASSERT_EQ(rig.upload(7), firmware::UploadEnd::NoGo);
        const auto tooSmall = rig.recorder.all<events::ImageTooSmall>();
        ASSERT_EQ(tooSmall.size(), 1u);
        EXPECT_EQ(tooSmall[0].fileSize, 7);
        // An image under 11 bytes is turned down before any block goes out.
        EXPECT_EQ(tooSmall[0].smallestSentBytes, 11);
    }
    {
        EventRig rig;
        rig.doser.faults.noise = "xy"; // the NAK comes third, where it is not looked for
        ASSERT_EQ(rig.upload(200), firmware::UploadEnd::NoGo);
        EXPECT_EQ(rig.recorder.all<events::NoNak>().size(), 1u);
        // Polling goes on to the tenth poll although the first already brought all three bytes.
        EXPECT_EQ(rig.recorder.all<events::NakPolled>().size(), 10u);
        EXPECT_EQ(rig.recorder.all<events::NakPolled>().at(0).received.excerpt, "xy\x15");
    }
    {
        EventRig failing;
        failing.doser.faults.nakBlock = 2;
        ASSERT_EQ(failing.upload(300), firmware::UploadEnd::Failure);
        const auto refused = failing.recorder.all<events::BlockRefused>();
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].blockIndex, 2);
        EXPECT_EQ(refused[0].blockNumber, 2);
        // 21 is NAK, 0x15, as a number.
        EXPECT_EQ(refused[0].reply, 21);
        EXPECT_EQ(failing.recorder.all<events::BlockAcknowledged>().size(), 1u);
        // After a refusal neither EotSent nor Finished may follow.
        EXPECT_TRUE(std::holds_alternative<events::BlockRefused>(failing.recorder.seen.back()));
    }
}

TEST(ImageIdentity, HashesTheFileAndTheImageWithItsFiller) {
    struct Row {
        std::int32_t size;
        std::int32_t blocks;
        std::int32_t filler;
    };
    // Blocks are size / 128 + 1, so filler runs from 1 to 128 and is never 0: 127 bytes need one
    // filler byte, while 128 and 1024 gain a whole block of it.
    for (const Row& row : {Row{1, 1, 127}, Row{127, 1, 1}, Row{128, 2, 128}, Row{1000, 8, 24},
                           Row{1024, 9, 128}, Row{255999, 2000, 1}}) {
        SCOPED_TRACE(row.size);
        auto buffer = std::make_unique<firmware::FileBufferArray>();
        buffer->fill(0xEE); // stale bytes behind the image, which are no part of it
        std::string bytes;
        for (std::int32_t i = 0; i < row.size; ++i) {
            (*buffer)[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
            // Both copies keep the low eight bits of i * 7, so they stay equal after the product
            // passes 255.
            bytes += static_cast<char>(i * 7);
        }
        const firmware::ImageIdentity identity =
            firmware::identifyImage(*buffer, row.size, "/home/owner/doser.bin");
        EXPECT_EQ(identity.name, "doser.bin");
        EXPECT_EQ(identity.sizeBytes, row.size);
        EXPECT_EQ(identity.blockCount, row.blocks);
        EXPECT_EQ(identity.sentBytes, row.size + row.filler);
        EXPECT_EQ(identity.sha256, text::sha256Hex(bytes));
        // Had the stale 0xEE bytes been hashed in place of the 0x1A filler, this digest would
        // differ.
        EXPECT_EQ(
            identity.sentSha256,
            text::sha256Hex(bytes + std::string(static_cast<std::size_t>(row.filler), '\x1A')));
        // Filler must be hashed without being written into the caller's buffer. The largest row
        // reads index 255999, so the buffer needs at least 256000 bytes.
        EXPECT_EQ((*buffer)[static_cast<std::size_t>(row.size)], 0xEE) << "the buffer is as it was";
    }
}
