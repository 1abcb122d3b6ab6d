/*
 * Runs whole firmware uploads against a scripted device with a simulated clock and compares the
 * bytes, their times, the memo, the progress values and the returned result with what is expected.
 * UploadRig ties the fake device, received text, memo and progress record together; a test sets
 * faults or options on it, calls upload(), then reads what was left behind. parse() cuts the
 * device's transcript into prelude, frames and tail, and expectFramesCarry() holds the frames
 * against payloadOf(), which rebuilds the data from the file size alone. Because the clock is
 * simulated, waits are compared to the millisecond, and the timing of one run can place a stop in
 * the next.
 */
#include "firmware/FirmwareUpload.h"

#include "firmware/MemoNarration.h"

#include "ScriptedDevice.h"
#include "serial/ComError.h"
#include "serial/ReceiveText.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <tuple>

using firmware::UploadEnd;

namespace {

constexpr char SOH = 1;
constexpr char EOT = 4;
constexpr char ACK = 6;
constexpr char NAK = 21;
constexpr char SUB = 26;
constexpr std::string_view kReset = "#100\r";
constexpr std::size_t kFrameBytes = 132; // SOH, number, complement, 128 data, checksum

// The memo shows just the last part of this path, as "doser.bin" in kBaseText.
const std::string kFilePath = "/home/owner/firmware/doser.bin";
// The memo as it stands once the device has been reset. Progress dots, "OK" and the byte counts
// are appended to it, so the expected texts below are built from this prefix.
const std::string kBaseText = "Device resetted\nfirmware update in progress...\n"
                              "Used file - doser.bin\nPlease wait...";
const std::string kAdvice =
    "There is problem with Device firmware upload. Please use \"Rescue mode\" check option, than "
    "push Update button and push Reset switch on device to optional rescue upload process.";

// Position times 7 alone would repeat after 256 bytes, so blocks 1 and 3 would be equal and a
// mix-up between them would go unnoticed. The second term breaks that: position 0 gives 0, while
// position 256 gives 1792 + 1, which is 1 modulo 256.
char imageByte(std::size_t position) {
    return static_cast<char>(position * 7 + position / 251);
}

/// What the device must receive as data: the image, then SUB up to whole blocks, at least one.
std::string payloadOf(std::int32_t fileSize) {
    std::string payload;
    for (std::int32_t i = 0; i < fileSize; ++i) {
        payload += imageByte(static_cast<std::size_t>(i));
    }
    // The filler is 1 to 128 bytes long and never empty. A size of 1000 leaves 104 in its last
    // block and gets 24; 1024 leaves 0 and gets a full 128.
    return payload + std::string(128 - fileSize % 128, SUB);
}

/// One upload against a scripted Doser; change doser, rescue or the device before upload().
struct UploadRig {
    Doser doser;
    int writesWithoutLock = 0;
    // The callback holds a pointer to this rig, so a rig must stay where it was built; a copy
    // would still drive the first one's doser. It notes whether the upload lock was held before
    // the doser handles the chunk.
    ScriptedDevice device{[this](ScriptedDevice& d, std::string_view chunk) {
        writesWithoutLock += d.uploadLocked() ? 0 : 1;
        doser(d, chunk);
    }};
    // Belongs to the rig and not to one upload, so a test can put text in it beforehand and read
    // what remains in it afterwards.
    serial::ReceiveText rx;
    MemoLines memo;
    ProgressRecord progress;
    // Refers to memo and progress, which therefore have to be declared before it.
    firmware::MemoNarration narration{memo, progress};
    bool rescue = false;
    // Zero sets no limit: with it, the rescue test waits through 41 wake bytes.
    std::uint32_t wakeTimeoutMs = 0;
    bool fast = false;
    // Held on the heap because the array takes images of up to 255999 bytes plus filler, a lot for
    // a stack frame.
    std::unique_ptr<firmware::FileBufferArray> buffer =
        std::make_unique<firmware::FileBufferArray>();

    /// What the last upload returned.
    firmware::UploadResult result;

    UploadEnd upload(std::int32_t fileSize) {
        buffer->fill(0xEE); // stale bytes behind the image, which the filler must replace
        // payloadOf() appends filler, so its result is cut back to the image. The upload has to
        // add the filler by itself, over the 0xEE bytes.
        const std::string image = payloadOf(fileSize).substr(0, static_cast<std::size_t>(fileSize));
        std::copy(image.begin(), image.end(), buffer->begin());
        // The scripted device fills two places in the context, so bytes and waits share one clock.
        // Rescue mode is passed as a function and gives the rig's value at the moment it is
        // called.
        const firmware::UploadContext ctx{
            device, rx, device, narration, [this] { return rescue; }, wakeTimeoutMs, fast};
        result = firmware::runUpload(ctx, *buffer, fileSize, kFilePath);
        return result.end;
    }
};

// One block as it was written, with the time of its first and last byte. Tests subtract checksumMs
// from the time of the next byte to measure the wait for a reply.
struct Frame {
    std::int64_t startMs;
    std::uint8_t number;
    std::uint8_t complement;
    std::string data;
    std::uint8_t checksum;
    std::int64_t checksumMs;
    bool dataPaced; // uDelay(500) before each data byte and before no other byte
};

/// The transcript cut into what precedes the first SOH, the 132-byte frames and what follows.
struct Wire {
    std::string prelude;
    std::vector<Frame> frames;
    std::string tail;
    // Stays at -1 when nothing follows the last whole frame.
    std::int64_t tailMs = -1;
};

Wire parse(const std::vector<ScriptedDevice::Written>& written) {
    Wire wire;
    std::size_t i = 0;
    // This relies on the reset command and the wake byte "{" not containing the value of SOH;
    // otherwise the frames would be cut at the wrong place.
    for (; i < written.size() && written[i].byte != SOH; ++i) {
        wire.prelude += static_cast<char>(written[i].byte);
    }
    // A frame needs its full 132 bytes to count. One broken off by a port error fails this
    // condition and ends up in the tail.
    for (; i + kFrameBytes <= written.size() && written[i].byte == SOH; i += kFrameBytes) {
        const auto* w = &written[i];
        Frame frame{w[0].atMs, w[1].byte, w[2].byte, {}, w[131].byte, w[131].atMs, true};
        for (std::size_t k = 0; k < kFrameBytes; ++k) {
            // Offsets 0 to 2 hold SOH, number and complement, 3 to 130 the data, and 131 the
            // checksum.
            const bool isData = k >= 3 && k < 131;
            // Once one byte has the wrong pause the flag stays false, so it speaks for the whole
            // frame: 128 pauses of 500 and four of 0.
            frame.dataPaced = frame.dataPaced && w[k].pauseBefore == (isData ? 500u : 0u);
            if (isData) {
                frame.data += static_cast<char>(w[k].byte);
            }
        }
        wire.frames.push_back(frame);
    }
    if (i < written.size()) {
        wire.tailMs = written[i].atMs;
    }
    for (; i < written.size(); ++i) {
        wire.tail += static_cast<char>(written[i].byte);
    }
    return wire;
}

// Searches from the end, because a successful upload clears the memo after its last "set" entry
// and the final byte count survives in the log alone. Gives an empty string if nothing was set.
std::string lastSetText(const MemoLines& memo) {
    for (auto it = memo.log.rbegin(); it != memo.log.rend(); ++it) {
        if (it->starts_with("set ")) {
            return it->substr(4);
        }
    }
    return {};
}

std::string repeat(std::string_view text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

/// Checks every frame against the image: numbering, complement, data with filler, checksum.
void expectFramesCarry(const Wire& wire, std::int32_t fileSize) {
    const std::string payload = payloadOf(fileSize);
    // A failed ASSERT leaves this helper but not the test that called it, so the caller carries on
    // with its own checks.
    ASSERT_EQ(wire.frames.size(), payload.size() / 128);
    for (std::size_t index = 1; index <= wire.frames.size(); ++index) {
        const Frame& frame = wire.frames[index - 1];
        SCOPED_TRACE("block " + std::to_string(index));
        // Block numbers start at 1 but payload offsets at 0: block 2 covers bytes 128 to 255.
        const std::string data = payload.substr((index - 1) * 128, 128);
        int sum = 0;
        for (char byte : data) {
            // The cast to unsigned matters where char is signed: a byte of 200 would otherwise add
            // -56, and the sum could turn negative, which makes the remainder below negative too.
            sum += static_cast<std::uint8_t>(byte);
        }
        // The number is one byte and wraps: block 256 carries 0 with complement 255, block 257
        // carries 1 with complement 254.
        ASSERT_EQ(frame.number, index % 256);
        ASSERT_EQ(frame.complement, 255 - index % 256);
        ASSERT_EQ(frame.data, data);
        ASSERT_EQ(frame.checksum, sum % 256);
        ASSERT_TRUE(frame.dataPaced);
    }
}

} // namespace

TEST(FirmwareUpload, NothingLoadedTouchesNothing) {
    UploadRig rig;
    rig.memo.lines = {"earlier text"};
    EXPECT_EQ(rig.upload(0), UploadEnd::NothingLoaded);
    // No operation at all means that the port is not even opened, and the memo keeps its earlier
    // text because the first "clear" is not reached.
    EXPECT_EQ(rig.device.operations(), 0);
    EXPECT_EQ(rig.memo.lines, std::vector<std::string>{"earlier text"});
    EXPECT_TRUE(rig.memo.log.empty());
    EXPECT_TRUE(rig.progress.values.empty());
}

TEST(FirmwareUpload, RefusesSizesWhoseFillerWouldLeaveTheBuffer) {
    // A size of 255999 is the largest accepted: one byte of filler brings it to 256000. At 256000
    // the image is already whole blocks and would need 128 more.
    for (std::int32_t fileSize : {-1, 256000, 256001}) {
        UploadRig rig;
        EXPECT_THROW(rig.upload(fileSize), std::invalid_argument) << fileSize;
        EXPECT_EQ(rig.device.operations(), 0);
        EXPECT_TRUE(rig.memo.log.empty());
    }
}

// Ten bytes is the largest image that gets no block; 11 bytes is the smallest that does. The
// decision falls after the wake byte has been answered, so the device has been reset by then and
// "OK" is in the memo.
TEST(FirmwareUpload, TinyImagesStopAtTheDecisionWithoutABlock) {
    for (std::int32_t fileSize : {1, 5, 10}) {
        SCOPED_TRACE(fileSize);
        UploadRig rig;
        EXPECT_EQ(rig.upload(fileSize), UploadEnd::NoGo);
        EXPECT_EQ(rig.device.writtenBytes(), std::string(kReset) + "{");
        EXPECT_EQ(rig.memo.text(), kBaseText + "..OK");
        // The progress range is first set after the decision to send, so an upload that stops here
        // leaves the bar as it was.
        EXPECT_EQ(rig.progress.rangeSettings, 0);
        EXPECT_TRUE(rig.progress.values.empty());
    }
}

TEST(FirmwareUpload, FramesEveryImageSizeIntoWholeBlocksWithFiller) {
    struct Case {
        std::int32_t fileSize;
        std::size_t blocks;
        // The count includes the filler, so it is the number of blocks times 128 and not the file
        // size: 11 bytes are reported as 128.
        const char* lastCount;
    };
    // The sizes sit on both sides of a block boundary. 127 fits one block with one byte of filler,
    // while 128 needs a second block made of filler alone.
    for (const Case& c : {Case{11, 1, "Write: 128 bytes"}, Case{127, 1, "Write: 128 bytes"},
                          Case{128, 2, "Write: 256 bytes"}, Case{1000, 8, "Write: 1024 bytes"},
                          Case{1024, 9, "Write: 1152 bytes"}, Case{1025, 9, "Write: 1152 bytes"}}) {
        SCOPED_TRACE(c.fileSize);
        UploadRig rig;
        ASSERT_EQ(rig.upload(c.fileSize), UploadEnd::Success);
        const Wire wire = parse(rig.device.transcript());
        EXPECT_EQ(wire.frames.size(), c.blocks);
        expectFramesCarry(wire, c.fileSize);
        EXPECT_EQ(wire.tail, std::string{EOT});
        EXPECT_EQ(lastSetText(rig.memo), kBaseText + "\r\r" + c.lastCount);
    }
}

TEST(FirmwareUpload, ImageOfWholeBlocksGetsAWholeBlockOfFiller) {
    UploadRig rig;
    ASSERT_EQ(rig.upload(1024), UploadEnd::Success);
    // Index 8 is the ninth block, which follows the eight that hold the 1024 bytes of the image.
    EXPECT_EQ(parse(rig.device.transcript()).frames.at(8).data, std::string(128, SUB));
}

// Uploads to several devices at once share one image, its filler written once before: each
// device gets every block, and the image is only read.
TEST(FirmwareUpload, UploadsOfOnePaddedImageShareItAndLeaveItAsItWas) {
    for (const std::int32_t fileSize : {11, 1000, 1024, 255999}) {
        SCOPED_TRACE(fileSize);
        auto shared = std::make_unique<firmware::FileBufferArray>();
        // Stale bytes again, so a missing filler would show up in the frames.
        shared->fill(0xEE);
        const std::string image = payloadOf(fileSize).substr(0, static_cast<std::size_t>(fileSize));
        std::copy(image.begin(), image.end(), shared->begin());
        // This has to come before the uploads: runUploadOfPadded() expects the filler to be there,
        // whereas runUpload() writes it into the buffer it is given.
        firmware::padToWholeBlocks(*shared, fileSize);
        const auto before = std::make_unique<firmware::FileBufferArray>(*shared);
        // The two uploads run one after the other, each on its own rig. The second starts from
        // whatever the first left in the shared image, and the comparison at the end covers both.
        for (int device = 0; device < 2; ++device) {
            UploadRig rig;
            const firmware::UploadContext ctx{rig.device, rig.rx, rig.device, rig.narration};
            const firmware::UploadResult result =
                firmware::runUploadOfPadded(ctx, *shared, fileSize, kFilePath);
            ASSERT_EQ(result.end, UploadEnd::Success);
            expectFramesCarry(parse(rig.device.transcript()), fileSize);
        }
        EXPECT_EQ(*shared, *before);
    }
}

TEST(FirmwareUpload, LargestImageGoesOutAs2000CorrectBlocks) {
    UploadRig rig;
    ASSERT_EQ(rig.upload(255999), UploadEnd::Success);
    const Wire wire = parse(rig.device.transcript());
    expectFramesCarry(wire, 255999);
    // The single filler byte completes block 2000: 255999 + 1 = 2000 * 128.
    ASSERT_EQ(wire.frames.size(), 2000u);
    EXPECT_EQ(wire.frames[255].number, 0); // block 256
    EXPECT_EQ(wire.frames[255].complement, 255);
    EXPECT_EQ(wire.frames[256].number, 1); // block 257
    // Block 2000 has wrapped seven times: 2000 - 7 * 256 = 208.
    EXPECT_EQ(wire.frames[1999].number, 208);
    EXPECT_EQ(lastSetText(rig.memo), kBaseText + "\r\rWrite: 256000 bytes");
    EXPECT_EQ(rig.progress.maximum, 255999);
    // One value for each of the 256000 data bytes, plus the closing 0 that a successful upload
    // sets.
    ASSERT_EQ(rig.progress.values.size(), 256001u);
    EXPECT_EQ(rig.progress.values[255998], 255998);
    EXPECT_EQ(rig.progress.values[255999], 255999); // the filler byte
}

TEST(FirmwareUpload, MemoNarratesASuccessfulUpload) {
    UploadRig rig;
    ASSERT_EQ(rig.upload(300), UploadEnd::Success);
    // The order matters as much as the text. The reset request is cleared away before the base
    // text is built, and each "set" replaces the whole memo with the base text and a new count;
    // 300 bytes make three blocks and so three counts.
    const std::vector<std::string> expected = {
        "clear",
        "add Sending RESET request to communication port... /dev/cu.scripted",
        "append .",
        "clear",
        "add Device resetted",
        "add firmware update in progress...",
        "add Used file - doser.bin",
        "add Please wait...",
        "append .", // the wake byte
        "append .", // the NAK poll
        "append OK",
        "set " + kBaseText + "\r\rWrite: 128 bytes",
        "set " + kBaseText + "\r\rWrite: 256 bytes",
        "set " + kBaseText + "\r\rWrite: 384 bytes",
        "clear",
        "add Saving configuration...",
        "add ",
        "add ",
        "add Firmware updated",
    };
    EXPECT_EQ(rig.memo.log, expected);
}

TEST(FirmwareUpload, KeepsToItsTimingOnTheWire) {
    UploadRig rig;
    ASSERT_EQ(rig.upload(11), UploadEnd::Success);
    // Bytes with the same time are joined, so a new burst begins wherever the upload waited. The
    // 500 pauses before data bytes do not move this clock, which is why the data and the checksum
    // form one burst.
    std::vector<std::pair<std::int64_t, std::string>> bursts; // bytes written at one instant
    for (const auto& w : rig.device.transcript()) {
        if (bursts.empty() || bursts.back().first != w.atMs) {
            bursts.emplace_back(w.atMs, "");
        }
        bursts.back().second += static_cast<char>(w.byte);
    }
    const std::string data = payloadOf(11);
    int sum = 0;
    for (char byte : data) {
        sum += static_cast<std::uint8_t>(byte);
    }
    // Times add up from the start of the upload: the reset command at 1000, then 300 + 100 + 10 to
    // the wake byte at 1410, and 100 + 100 + 10 to the first SOH at 1620. The checksum leaves at
    // 1640, and 120 + 10 later the EOT follows.
    const std::vector<std::pair<std::int64_t, std::string>> expected = {
        {1000, std::string(kReset)},           // after the port cycle's 500 + 500
        {1410, "{"},                           // 300 + 100 for the answer, 10 after the clear
        {1620, {SOH, 1}},                      // 100 wake, 100 NAK poll, 10 after the clear
        {1630, {static_cast<char>(254)}},      // 10 after the number
        {1640, data + static_cast<char>(sum)}, // 10 after the complement
        {1770, {EOT}},                         // 120 for the answer, one 10 ms poll
    };
    EXPECT_EQ(bursts, expected);
    // After the EOT the upload waits another three seconds before it returns.
    EXPECT_EQ(rig.device.nowMs(), 1770 + 3000);
}

TEST(FirmwareUpload, SuccessLeavesTheLastAckAndProgressAtZero) {
    UploadRig rig;
    ASSERT_EQ(rig.upload(500), UploadEnd::Success);
    // This ACK stays in the received text when the upload is over, so the next upload has to clear
    // it before it looks for the reset answer.
    EXPECT_EQ(rig.rx.bytes(), std::string{ACK});
    EXPECT_TRUE(rig.device.Active());
    EXPECT_EQ(rig.progress.minimum, 0);
    EXPECT_EQ(rig.progress.maximum, 500);
    // The range is set twice in a successful upload, while the value goes back to 0 at the end.
    EXPECT_EQ(rig.progress.rangeSettings, 2);
    EXPECT_EQ(rig.progress.values.back(), 0);
    EXPECT_EQ(rig.progress.values.at(0), 0);
    // 500 bytes are sent as four blocks, so the values run to 511 and pass the maximum of 500
    // while the filler goes out.
    EXPECT_EQ(rig.progress.values.at(511), 511);
    EXPECT_EQ(rig.memo.lines,
              (std::vector<std::string>{"Saving configuration...", "", "", "Firmware updated"}));
}

TEST(FirmwareUpload, ResetRequestRepeatsUntilTheAnswerLeadsTheReceivedText) {
    struct Case {
        const char* name;
        bool noFirmware;
        std::optional<std::string> resetAnswer; // instead of the firmware's own
        std::string leftInRx;
        bool portOpenWithStaleInput;
        int commandLines;
    };
    // The answer must begin with "Resetting..." exactly, in this case and at this length. Without
    // it the command is sent five times, and then the upload goes on to the wake byte anyway, so
    // even a device with dead firmware can be loaded.
    const Case cases[] = {
        {"answered at once", false, {}, "", false, 1},
        {"firmware dead", true, {}, "", false, 5},
        {"ACK of an earlier upload cleared first", false, {}, {ACK}, false, 1},
        {"case matters", false, "resetting...\r\n", "", false, 5},
        {"shorter than the answer", false, "Resetting..", "", false, 5},
        {"port re-opened: stale input dropped", true, {}, "", true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploadRig rig;
        rig.doser.faults.noFirmware = c.noFirmware;
        rig.doser.resetAnswer = c.resetAnswer;
        rig.rx.append(c.leftInRx);
        // The firmware is dead in this case, so the stale text would be the only answer around.
        // Had it survived the opening of the port, one command would have been enough instead of
        // five.
        if (c.portOpenWithStaleInput) {
            rig.device.SetActive(true);
            rig.device.send("Resetting...");
        }
        ASSERT_EQ(rig.upload(200), UploadEnd::Success);
        EXPECT_EQ(parse(rig.device.transcript()).prelude, repeat(kReset, c.commandLines) + "{");
        // Entry 0 is the first "clear" and each command adds one line after it. With one command
        // the dot is entry 2 and the next "clear" entry 3; with five they are entries 6 and 7.
        EXPECT_EQ(rig.memo.log.at(1 + c.commandLines), "append .");
        EXPECT_EQ(rig.memo.log.at(2 + c.commandLines), "clear");
    }
}

TEST(FirmwareUpload, NakCountsOnlyAsFirstOrSecondCharacterUnlessRescueMode) {
    struct Case {
        std::string noise;                     // before the NAK
        std::optional<std::string> wakeAnswer; // instead of the noise and the NAK
        std::string lateWakeAnswer; // 150 ms later, after the first poll discarded the rest
        bool rescue;                // on a device whose firmware is dead
        UploadEnd end;
    };
    // With "x" in front the NAK is second and counts; with "xy" it is third and does not. The
    // braces around '\0' make a string of one zero byte, where a "\0" literal would make an empty
    // one, so the case shows that a zero byte takes up a place and does not end the text. In
    // rescue mode "C" is enough without any NAK.
    const Case cases[] = {
        {"", {}, "", false, UploadEnd::Success},      {"x", {}, "", false, UploadEnd::Success},
        {{'\0'}, {}, "", false, UploadEnd::Success},  {"xy", {}, "", false, UploadEnd::NoGo},
        {"", "xy", {NAK}, false, UploadEnd::Success}, {"", "C", "", false, UploadEnd::NoGo},
        {"", "C", "", true, UploadEnd::Success},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::PrintToString(c.noise + c.wakeAnswer.value_or("") + c.lateWakeAnswer) +
            (c.rescue ? " rescue" : ""));
        UploadRig rig;
        rig.doser.faults.noise = c.noise;
        rig.doser.faults.noFirmware = c.rescue;
        rig.doser.wakeAnswer = c.wakeAnswer;
        rig.doser.lateWakeAnswer = c.lateWakeAnswer;
        rig.rescue = c.rescue;
        ASSERT_EQ(rig.upload(200), c.end);
        const Wire wire = parse(rig.device.transcript());
        EXPECT_EQ(wire.prelude, c.rescue ? "{" : std::string(kReset) + "{");
        if (c.end == UploadEnd::NoGo) {
            EXPECT_TRUE(wire.frames.empty());
            // One dot for the wake byte and ten for the NAK polls, so the upload used up its polls
            // before it gave up.
            EXPECT_EQ(rig.memo.lines.back(), "Please wait..." + std::string(11, '.') + "OK");
        } else {
            expectFramesCarry(wire, 200);
        }
    }
}

TEST(FirmwareUpload, RescueModeWakesWithoutLimitAndSendsNoResetCommand) {
    UploadRig rig;
    rig.rescue = true;
    rig.doser.faults.wakeAfter = 41; // the user takes four seconds to press the reset switch
    ASSERT_EQ(rig.upload(200), UploadEnd::Success);
    const auto& written = rig.device.transcript();
    // One wake byte goes out every 100 ms until the boot loader answers, here after the 41st. The
    // first and the 41st are 40 intervals apart, which gives the 4000 ms below.
    EXPECT_EQ(parse(written).prelude, std::string(41, '{'));
    EXPECT_EQ(written.at(40).atMs - written.at(0).atMs, 4000);
    // The two "clear" entries follow each other directly, since no line about a reset request
    // comes between them in rescue mode.
    EXPECT_EQ(std::vector(rig.memo.log.begin(), rig.memo.log.begin() + 3),
              (std::vector<std::string>{"clear", "clear", "add Device resetted"}));
}

TEST(FirmwareUpload, WakeTimeoutGivesUpOnASilentBootLoaderOrLetsALateOneAnswer) {
    struct Case {
        int answeredWakeByte; // the user presses the reset switch before it
        UploadEnd end;
        std::size_t wakeBytes;
    };
    // A limit of 1000 ms allows ten wake bytes at 100 ms each. An answer to the tenth still
    // counts, so both cases send the same bytes and differ in their ending alone.
    for (const Case& c :
         {Case{1000, UploadEnd::WakeTimedOut, 10}, Case{10, UploadEnd::Success, 10}}) {
        SCOPED_TRACE(c.answeredWakeByte);
        UploadRig rig;
        rig.rescue = true;
        rig.wakeTimeoutMs = 1000;
        rig.doser.faults.wakeAfter = c.answeredWakeByte;
        ASSERT_EQ(rig.upload(200), c.end);
        EXPECT_EQ(parse(rig.device.transcript()).prelude, std::string(c.wakeBytes, '{'));
    }
}

TEST(FirmwareUpload, ReplyIsAwaitedUpToTheTenthPoll) {
    struct Case {
        std::int64_t replyAfterMs;
        UploadEnd end;
    };
    // The fixed wait of 120 ms and ten polls of 10 ms end at 220 ms. A reply at exactly 220 is
    // still seen by the last poll; one at 221 comes too late.
    for (const Case& c : {Case{0, UploadEnd::Success}, Case{130, UploadEnd::Success},
                          Case{220, UploadEnd::Success}, Case{221, UploadEnd::Failure}}) {
        SCOPED_TRACE(c.replyAfterMs);
        UploadRig rig;
        rig.doser.faults.replyAfter = std::chrono::milliseconds(c.replyAfterMs);
        EXPECT_EQ(rig.upload(11), c.end);
    }
}

// The fast transfer goes on the moment the answer is in, and gives up when the prescribed wait
// and its ten polls would have; the default waits its 120 ms and then polls every 10 ms.
TEST(FirmwareUpload, FastTransferGoesOnAtTheAnswerWhereTheDefaultWaitsItsTime) {
    struct Case {
        std::optional<std::int64_t> replyAfterMs; // none: block 1 goes unanswered
        std::int64_t fastGapMs;                   // the checksum of block 1 to the next byte
        std::int64_t defaultGapMs;
    };
    // By default a reply is first seen at 120 + 10 = 130 ms, so answers after 5 and 60 ms give the
    // same gap, while one after 200 ms meets a poll exactly. The last two cases add the 200 ms
    // before the reset command to the full 220 ms.
    const Case cases[] = {
        {5, 5, 130},
        {60, 60, 130},
        {200, 200, 200},
        {220, 220, 220},
        {221, 220 + 200, 220 + 200}, // too late: failure, then the reset
        {std::nullopt, 220 + 200, 220 + 200},
    };
    for (const Case& c : cases) {
        for (const bool fast : {true, false}) {
            SCOPED_TRACE(testing::Message() << (fast ? "fast, " : "default, ") << "answer after "
                                            << (c.replyAfterMs ? *c.replyAfterMs : -1) << " ms");
            UploadRig rig;
            rig.fast = fast;
            if (c.replyAfterMs) {
                rig.doser.faults.replyAfter = std::chrono::milliseconds(*c.replyAfterMs);
            } else {
                rig.doser.faults.silentBlock = 1;
            }
            const bool answered = c.replyAfterMs && *c.replyAfterMs <= 220;
            ASSERT_EQ(rig.upload(200), answered ? UploadEnd::Success : UploadEnd::Failure);
            const Wire wire = parse(rig.device.transcript());
            // The frame times tell when block 2 began; after a failure there is no block 2, and
            // the reset command in the tail is the next thing written.
            const std::int64_t nextByteMs =
                answered ? wire.frames.at(1).startMs : wire.tailMs; // block 2's SOH or the reset
            EXPECT_EQ(nextByteMs - wire.frames.at(0).checksumMs,
                      fast ? c.fastGapMs : c.defaultGapMs);
            // Low latency is asked of the port once per fast upload, not once per block, and not
            // at all by default.
            EXPECT_EQ(rig.device.lowLatencyRequests(), fast ? 1 : 0);
        }
    }
}

// Only the wait for each answer differs: the same bytes, in the same order, with the same waits
// before the first block and inside each one.
TEST(FirmwareUpload, FastTransferWritesTheDefaultsBytesInTheSameOrder) {
    struct Case {
        std::int32_t fileSize;
        int nakBlock;
        UploadEnd end;
    };
    // 40000 bytes make 313 blocks, so the block number wraps within the run. A nakBlock of 0
    // refuses no block.
    for (const Case& c : {Case{1000, 0, UploadEnd::Success}, Case{40000, 0, UploadEnd::Success},
                          Case{1000, 3, UploadEnd::Failure}}) {
        SCOPED_TRACE(c.fileSize);
        Wire wires[2];
        std::string bytes[2];
        for (const bool fast : {false, true}) {
            UploadRig rig;
            rig.fast = fast;
            rig.doser.faults.nakBlock = c.nakBlock;
            rig.doser.faults.replyAfter = std::chrono::milliseconds(5);
            ASSERT_EQ(rig.upload(c.fileSize), c.end);
            // The bool serves as the index: false is 0 for the default and true is 1 for the fast
            // transfer.
            wires[fast] = parse(rig.device.transcript());
            bytes[fast] = rig.device.writtenBytes();
            if (c.nakBlock == 0) {
                expectFramesCarry(wires[fast], c.fileSize);
            }
        }
        EXPECT_EQ(bytes[true], bytes[false]);
        const Wire& fast = wires[true];
        const Wire& usual = wires[false];
        EXPECT_EQ(fast.prelude, usual.prelude);
        EXPECT_EQ(fast.tail, usual.tail);
        ASSERT_EQ(fast.frames.size(), usual.frames.size());
        EXPECT_EQ(fast.frames.front().startMs, usual.frames.front().startMs);
        for (std::size_t i = 0; i < fast.frames.size(); ++i) {
            const Frame& f = fast.frames[i];
            const Frame& u = usual.frames[i];
            // Two waits of 10 ms, one after the number and one after the complement.
            EXPECT_EQ(f.checksumMs - f.startMs, 20) << "block " << i + 1;
            EXPECT_EQ(u.checksumMs - u.startMs, 20) << "block " << i + 1;
            EXPECT_TRUE(f.dataPaced && u.dataPaced) << "block " << i + 1;
            EXPECT_EQ(std::tie(f.number, f.complement, f.data, f.checksum),
                      std::tie(u.number, u.complement, u.data, u.checksum));
        }
        // After the last frame: EOT and its 3 s, or the 200 ms before the reset command.
        EXPECT_EQ(fast.tailMs - fast.frames.back().checksumMs, c.nakBlock ? 5 + 200 : 5);
        EXPECT_EQ(usual.tailMs - usual.frames.back().checksumMs, c.nakBlock ? 130 + 200 : 130);
    }
}

TEST(FirmwareUpload, UnacknowledgedBlockEndsTheUploadWithOneMoreResetCommand) {
    struct Case {
        std::int32_t fileSize;
        // A pointer to a member lets each case name the fault it sets, so one loop covers silent,
        // refused and garbled replies.
        int sim::Faults::*fault;
        int block;
        const char* line;
        std::int64_t checksumToResetMs; // reply wait and polls, then 200 ms
    };
    // The line shows the block number as sent, the true block index and the reply as a number.
    // Block 300 goes out as 300 - 256 = 44. Silence is shown as 0, a NAK as 21 and the letter C as
    // 67. A wrong reply ends the wait at the first poll, whereas silence uses up all ten.
    const Case cases[] = {
        {11, &sim::Faults::silentBlock, 1, "1 1 0 CRC ERROR", 120 + 100 + 200},
        {1000, &sim::Faults::nakBlock, 3, "3 3 21 CRC ERROR", 120 + 10 + 200},
        {40000, &sim::Faults::nakBlock, 300, "44 300 21 CRC ERROR", 120 + 10 + 200},
        {1000, &sim::Faults::garbageBlock, 2, "2 2 67 CRC ERROR", 120 + 10 + 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        UploadRig rig;
        rig.doser.faults.*c.fault = c.block;
        ASSERT_EQ(rig.upload(c.fileSize), UploadEnd::Failure);
        const Wire wire = parse(rig.device.transcript());
        ASSERT_EQ(wire.frames.size(), static_cast<std::size_t>(c.block));
        EXPECT_EQ(wire.tail, kReset);
        EXPECT_EQ(wire.tailMs - wire.frames.back().checksumMs, c.checksumToResetMs);
        // The upload returns right after the reset command, without the three seconds that follow
        // an EOT.
        EXPECT_EQ(rig.device.nowMs(), wire.tailMs);
        EXPECT_EQ(rig.memo.lines, (std::vector<std::string>{c.line, "", kAdvice}));
        // Progress stays at the last byte of the refused block, 383 for block 3, and does not go
        // back to 0 as after a success.
        EXPECT_EQ(rig.progress.values.back(), c.block * 128 - 1);
    }
}

// A stop that comes after the device refused a block cannot undo the refusal: the upload ends
// as refused, and only the reset command that would have followed is left out.
TEST(FirmwareUpload, AStopAfterARefusedBlockStillEndsAsRefused) {
    struct Case {
        const char* name;
        std::int64_t stopAfterReplyWaitMs; // from the end of the refused block's reply polls
        UploadEnd end;
        const char* tail;
    };
    const Case cases[] = {
        // The device answers at once: its NAK is waiting before the program looks.
        {"stop early in the reply wait", -120, UploadEnd::Failure, ""},
        {"stop during the reply polls", -5, UploadEnd::Failure, ""},
        {"stop at once after the refusal", 1, UploadEnd::Failure, ""},
        {"stop 100 ms after the refusal", 100, UploadEnd::Failure, ""},
        {"stop just before the reset command", 199, UploadEnd::Failure, ""},
        {"stop after the reset command", 201, UploadEnd::Failure, "#100\r"},
    };
    UploadRig plain; // the same refusal without a stop tells when it comes
    plain.doser.faults.nakBlock = 3;
    ASSERT_EQ(plain.upload(1000), UploadEnd::Failure);
    // The tail begins with the reset command, 200 ms after the refusal was read. Both rigs run the
    // same steps on a simulated clock, so this time holds for the runs below as well.
    const std::int64_t refusedAtMs = parse(plain.device.transcript()).tailMs - 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploadRig rig;
        rig.doser.faults.nakBlock = 3;
        // The NAK is read 130 ms after the checksum. An offset of -120 therefore stops the upload
        // 10 ms into the fixed wait, and offsets from 1 to 199 fall in the pause before the reset
        // command. At 201 the command is already out and no wait is left to cancel.
        rig.device.cancelWaitsAt(refusedAtMs + c.stopAfterReplyWaitMs);
        EXPECT_EQ(rig.upload(1000), c.end);
        EXPECT_EQ(rig.result.refused.has_value(), c.end == UploadEnd::Failure);
        if (rig.result.refused) {
            EXPECT_EQ(rig.result.refused->blockIndex, 3);
            EXPECT_EQ(rig.result.refused->reply, 21);
            EXPECT_EQ(rig.memo.lines, (std::vector<std::string>{"3 3 21 CRC ERROR", "", kAdvice}));
        }
        const Wire wire = parse(rig.device.transcript());
        EXPECT_EQ(wire.frames.size(), 3u);
        EXPECT_EQ(wire.tail, c.tail);
        // The lock has to be given up on this path too, or the next upload to the device would be
        // refused.
        EXPECT_FALSE(rig.device.uploadLocked());
    }
}

// A stop in the reply wait of a block the device has not refused ends the upload as stopped:
// an acknowledgement still waiting, or no answer yet.
TEST(FirmwareUpload, AStopInTheReplyWaitOfABlockNotRefusedEndsAsStopped) {
    struct Case {
        const char* name;
        std::chrono::milliseconds replyAfter;
        int silentBlock;
    };
    const Case cases[] = {
        {"acknowledgement waiting", std::chrono::milliseconds(0), 0},
        {"no answer yet", std::chrono::milliseconds(0), 3},
    };
    UploadRig plain;
    plain.doser.faults.nakBlock = 3;
    ASSERT_EQ(plain.upload(1000), UploadEnd::Failure);
    const std::int64_t thirdReplyReadAtMs = parse(plain.device.transcript()).tailMs - 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploadRig rig;
        rig.doser.faults.replyAfter = c.replyAfter;
        rig.doser.faults.silentBlock = c.silentBlock;
        // The third reply would be read 130 ms after the checksum, so 60 ms earlier is 70 ms into
        // the fixed wait, before any poll.
        rig.device.cancelWaitsAt(thirdReplyReadAtMs - 60);
        EXPECT_EQ(rig.upload(1000), UploadEnd::Stopped);
        EXPECT_FALSE(rig.result.refused.has_value());
        // Block 3 is not counted even where its ACK is already waiting, because the upload stopped
        // before it accepted that reply.
        EXPECT_EQ(rig.result.blocksAcknowledged, 2);
        EXPECT_EQ(parse(rig.device.transcript()).frames.size(), 3u);
    }
}

TEST(FirmwareUpload, PortErrorStopsTheUploadWhereItIs) {
    UploadRig rig;
    // Counts the bytes before the failing one: 5 for the reset command, 1 wake byte, 132 for block
    // 1, 3 for the header of block 2 and 72 data bytes, 213 in total. Counted from 0, this is also
    // the position of the failing byte.
    const std::size_t dataByte72OfBlock2 = kReset.size() + 1 + kFrameBytes + 3 + 72;
    rig.device.failWriteAtByte(dataByte72OfBlock2);
    EXPECT_EQ(rig.upload(1000), UploadEnd::PortFailed);
    ASSERT_TRUE(rig.result.portError);
    EXPECT_EQ(rig.result.portError->operation, serial::PortOperation::Write);
    EXPECT_EQ(rig.device.transcript().size(), dataByte72OfBlock2);
    // The two carriage returns in the text that was set read back as two line feeds here. The
    // count is that of block 1, since block 2 was not finished.
    EXPECT_EQ(rig.memo.text(), kBaseText + "\n\nWrite: 128 bytes");
    // Progress moves after a byte is written: data byte 71 of block 2 went out and gave 199, and
    // byte 72 failed before it could give 200.
    EXPECT_EQ(rig.progress.values.back(), 128 + 71);
}

TEST(FirmwareUpload, CancelledWaitStopsTheUpload) {
    UploadRig rig;
    // The wake byte leaves at 1410 and its wait ends at 1510; the first NAK poll would end at
    // 1610. Stopped in between, the memo has the dot of the wake byte but not that of the poll.
    rig.device.cancelWaitsAt(1550); // during the NAK wait
    EXPECT_EQ(rig.upload(1000), UploadEnd::Stopped);
    EXPECT_EQ(rig.device.writtenBytes(), std::string(kReset) + "{");
    EXPECT_EQ(rig.memo.text(), kBaseText + ".");
}

// Every ending returns what the device was left with, and holds the lock from the opening of
// the port to the end.
TEST(FirmwareUpload, EveryEndingSaysWhatTheDeviceWasLeftWithAndReleasesTheLock) {
    using firmware::DeviceLeft;
    struct Case {
        const char* name;
        std::int32_t fileSize;
        std::function<void(UploadRig&)> arrange;
        UploadEnd end;
        DeviceLeft left;
        std::int32_t blocksAcknowledged;
    };
    // What the device holds depends on what was sent, not on what was acknowledged. Byte 100 lies
    // in block 1, so part of the image is there with no block acknowledged. Byte 5 + 1 + 3 * 132 =
    // 402 is the EOT, and by then the three blocks are complete.
    const Case cases[] = {
        {"success", 300, [](UploadRig&) {}, UploadEnd::Success, DeviceLeft::WholeImage, 3},
        {"failure", 300, [](UploadRig& rig) { rig.doser.faults.nakBlock = 2; },
         UploadEnd::Failure, DeviceLeft::PartOfImage, 1},
        {"no go", 5, [](UploadRig&) {}, UploadEnd::NoGo, DeviceLeft::NoBlockSent, 0},
        {"wake timed out", 300,
         [](UploadRig& rig) {
             rig.doser.faults.wakeAfter = 100;
             rig.wakeTimeoutMs = 2000;
         },
         UploadEnd::WakeTimedOut, DeviceLeft::NoBlockSent, 0},
        {"port error in a block", 300, [](UploadRig& rig) { rig.device.failWriteAtByte(100); },
         UploadEnd::PortFailed, DeviceLeft::PartOfImage, 0},
        {"port error after the image", 300,
         [](UploadRig& rig) { rig.device.failWriteAtByte(kReset.size() + 1 + 3 * kFrameBytes); },
         UploadEnd::PortFailed, DeviceLeft::WholeImage, 3},
        {"window closed", 300, [](UploadRig& rig) { rig.device.cancelWaitsAt(1550); },
         UploadEnd::Stopped, DeviceLeft::NoBlockSent, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploadRig rig;
        c.arrange(rig);
        EXPECT_EQ(rig.upload(c.fileSize), c.end);
        EXPECT_EQ(rig.result.left, c.left);
        EXPECT_EQ(rig.result.blocksAcknowledged, c.blocksAcknowledged);
        EXPECT_EQ(rig.result.refused.has_value(), c.end == UploadEnd::Failure);
        EXPECT_EQ(rig.result.portError.has_value(), c.end == UploadEnd::PortFailed);
        // Filled in for images below 11 bytes, which here is the "no go" case with 5.
        EXPECT_EQ(rig.result.tooSmall.has_value(), c.fileSize < 11);
        // Makes the next check mean something: with no bytes written, a count of 0 writes without
        // the lock would prove nothing.
        EXPECT_FALSE(rig.device.writtenBytes().empty());
        EXPECT_EQ(rig.writesWithoutLock, 0);
        EXPECT_FALSE(rig.device.uploadLocked());
        EXPECT_TRUE(rig.device.Active()); // the port stays open, as after every upload
    }
}

TEST(FirmwareUpload, AnotherUploadOnTheDeviceIsRefusedAtOnceBeforeAByteIsSent) {
    UploadRig rig;
    rig.device.holdUploadLockElsewhere();
    EXPECT_EQ(rig.upload(300), UploadEnd::PortFailed);
    ASSERT_TRUE(rig.result.portError);
    EXPECT_STREQ(rig.result.portError->what(), "Another ZelmFlash upload is using /dev/cu.scripted");
    // Differs from NoBlockSent, which the endings after a reset or a wake byte report: here the
    // device has received nothing at all.
    EXPECT_EQ(rig.result.left, firmware::DeviceLeft::Untouched);
    EXPECT_EQ(rig.device.nowMs(), 500); // right after the port was opened
    EXPECT_TRUE(rig.device.transcript().empty());
    // The lock is taken before the narration begins, so a refused upload leaves the memo and the
    // progress bar as they were.
    EXPECT_TRUE(rig.memo.log.empty());
    EXPECT_TRUE(rig.progress.values.empty());
}
