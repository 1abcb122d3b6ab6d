// What the command line prints of an upload, through the upload itself against the simulated
// Doser on a virtual clock: the boot loader's silence is timed there, without waiting for it.
#include "cli/ConsoleDisplays.h"

#include "ScriptedDevice.h"
#include "cli/Console.h"
#include "cli/OutputQueue.h"
#include "firmware/FirmwareUpload.h"
#include "serial/ReceiveText.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

/// What the console printed in the log mode for one upload of a small image to doser, woken
/// for wakeTimeoutMs of virtual time.
std::string printedUpload(Doser doser, bool rescue, std::uint32_t wakeTimeoutMs) {
    int ends[2] = {-1, -1};
    EXPECT_EQ(::pipe(ends), 0);
    ScriptedDevice device(doser);
    {
        cli::OutputQueue out(ends[1], 1 << 20);
        cli::Console console(out, cli::OutputMode::Log, 80, {device.DeviceName()});
        cli::DeviceReport report(console, 0, device.DeviceName(), false, rescue, device);
        serial::ReceiveText rx;
        auto buffer = std::make_unique<firmware::FileBufferArray>();
        const firmware::UploadContext context{
            device, rx, device, report, [rescue] { return rescue; }, wakeTimeoutMs};
        EXPECT_EQ(firmware::runUpload(context, *buffer, 300, "/tmp/doser.bin").end,
                  firmware::UploadEnd::WakeTimedOut);
        out.finish();
    }
    ::close(ends[1]);
    std::string printed;
    char chunk[4096];
    for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;) {
        printed.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    return printed;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

} // namespace

// The advice comes once, 30 s into the silence as the window's does, and not before; what it
// asks for depends on Rescue mode and on whether the firmware answered the reset request.
TEST(ConsoleDisplays, SilentBootLoaderGetsAdviceOnWhatToCheckAfterThirtySeconds) {
    const std::string rescueAdvice =
        "The boot loader has not answered for 30 s: press the reset switch on the Doser now.\n";
    const std::string portAdvice =
        "The boot loader has not answered for 30 s, nor the firmware the reset request. Check "
        "that this is the Doser's port (zelmflash-cli ports lists them), the cable, that the Doser "
        "has power, and whether it needs Rescue mode: run again with --rescue and press its reset "
        "switch.\n";
    const std::string cableAdvice =
        "The boot loader has not answered for 30 s. Check the cable, that the Doser has power, "
        "and whether it needs Rescue mode: run again with --rescue and press its reset switch.\n";
    struct Row {
        const char* name;
        bool rescue;
        bool firmwareAnswers;
        std::string advice;
    };
    const Row rows[] = {
        {"rescue mode", true, false, rescueAdvice},
        {"nothing answers", false, false, portAdvice},
        {"the firmware answers", false, true, cableAdvice},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Doser doser;
        doser.faults.noFirmware = !row.firmwareAnswers;
        doser.faults.wakeAfter = 1000000;
        for (const std::uint32_t wakeTimeoutMs : {29'000u, 31'000u}) {
            SCOPED_TRACE(wakeTimeoutMs);
            const std::string printed = printedUpload(doser, row.rescue, wakeTimeoutMs);
            EXPECT_EQ(count(printed, "The boot loader has not answered"),
                      wakeTimeoutMs > 30'000 ? 1u : 0u)
                << printed;
            if (wakeTimeoutMs > 30'000) {
                EXPECT_EQ(count(printed, row.advice), 1u) << printed;
            }
        }
    }
}
