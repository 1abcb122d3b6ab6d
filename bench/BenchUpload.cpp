// Times one 64 KiB upload through the termios port to a pseudo-terminal boot loader that
// answers at once, and sets it against the floor the exchange itself prescribes: the Delays it
// asks for plus the time its uDelay pauses take. Prints the figures; it judges nothing.
#include "BootLoaderDevice.h"
#include "PtyDevice.h"
#include "firmware/FirmwareUpload.h"
#include "serial/ReceiveText.h"
#include "serial/SerialPort.h"
#include "serial/Waits.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <random>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kImageBytes = 64 * 1024;
constexpr std::size_t kBlockBytes = 128;
constexpr char kSub = 26;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t); // every thread, the device's included
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

/// The program's waits, keeping account of them: the milliseconds every Delay asks for and the
/// time the uDelay pauses really take.
class CountingWaits : public serial::Waits {
public:
    void Delay(std::uint32_t ms) override {
        ++delays;
        delayMs += ms;
        waits_.Delay(ms);
    }
    void uDelay(std::uint32_t n) override {
        const auto start = Clock::now();
        waits_.uDelay(n);
        pauseTime += Clock::now() - start;
        ++pauses;
    }

    std::uint64_t delays = 0;
    std::uint64_t delayMs = 0;
    std::uint64_t pauses = 0;
    Clock::duration pauseTime{};

private:
    serial::EventLoopWaits waits_;
};

/// Keeps the memo's text as written; nobody reads it here.
class Memo : public firmware::StatusDisplay {
public:
    void clear() override { text_.clear(); }
    void addLine(const std::string& line) override { text_ += text_.empty() ? line : "\n" + line; }
    void append(const std::string& text) override { text_ += text; }
    void setText(const std::string& text) override { text_ = text; }
    std::string text() const override { return text_; }

private:
    std::string text_;
};

class Progress : public firmware::ProgressDisplay {
public:
    void setMinimum(int value) override { minimum_ = value; }
    void setMaximum(int value) override { maximum_ = value; }
    void setValue(int value) override { value_ = value; }

private:
    int minimum_ = 0;
    int maximum_ = 0;
    int value_ = 0;
};

const char* endName(firmware::UploadEnd end) {
    switch (end) {
    case firmware::UploadEnd::NothingLoaded:
        return "nothing loaded";
    case firmware::UploadEnd::NoGo:
        return "no go";
    case firmware::UploadEnd::Success:
        return "success";
    case firmware::UploadEnd::Failure:
        return "failure";
    case firmware::UploadEnd::WakeTimedOut:
        return "wake timed out";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // Delay processes Qt events

    PtyDevice pty;
    BootLoaderDevice doser(pty);

    serial::SerialPort port;
    port.SetDeviceName(pty.path());
    serial::useDoserLineSettings(port);

    serial::ReceiveText rx;
    CountingWaits waits;
    Memo memo;
    Progress progress;
    firmware::UploadContext ctx{port, rx, waits, memo, progress, {}};

    // The image ends on a block boundary, so a whole block of filler follows it.
    std::string expected(kImageBytes, '\0');
    std::mt19937 random(20240601);
    for (char& byte : expected) {
        byte = static_cast<char>(random());
    }
    auto buffer = std::make_unique<firmware::FileBufferArray>();
    std::copy(expected.begin(), expected.end(), buffer->begin());
    expected.append(kBlockBytes, kSub);

    std::printf("uploading %d bytes (%zu blocks) to %s ...\n", kImageBytes,
                expected.size() / kBlockBytes, pty.path().c_str());
    std::fflush(stdout);

    const double cpuStart = cpuSeconds();
    const auto start = Clock::now();
    firmware::UploadEnd end{};
    try {
        end = firmware::runUpload(ctx, *buffer, kImageBytes, "bench/image.bin");
    } catch (const std::exception& error) {
        std::printf("upload aborted: %s\n", error.what());
        return 1;
    }
    const double wall = seconds(Clock::now() - start);
    const double cpu = cpuSeconds() - cpuStart;

    const double delays = static_cast<double>(waits.delayMs) / 1000.0;
    const double pauses = seconds(waits.pauseTime);
    const double floor = delays + pauses;
    const bool intact = doser.image() == expected && doser.endedWithEot();

    std::printf("upload result:              %s\n", endName(end));
    std::printf("wall time:                  %9.3f s\n", wall);
    std::printf("prescribed Delays:          %9.3f s   (%llu calls)\n", delays,
                static_cast<unsigned long long>(waits.delays));
    std::printf("uDelay pauses, measured:    %9.3f s   (%llu calls, %.3f ms each)\n", pauses,
                static_cast<unsigned long long>(waits.pauses),
                pauses * 1000.0 / static_cast<double>(waits.pauses));
    std::printf("protocol floor:             %9.3f s   (Delays + uDelay pauses)\n", floor);
    std::printf("wall / floor:               %9.4f     (aim: at most 1.02)\n", wall / floor);
    std::printf("CPU time:                   %9.3f s\n", cpu);
    std::printf("CPU share of wall:          %8.1f %%\n", 100.0 * cpu / wall);
    std::printf("uDelay share of wall:       %8.1f %%    (aim: CPU share at most this + 3)\n",
                100.0 * pauses / wall);
    std::printf("image delivered intact:     %s\n", intact ? "yes" : "no");
    return intact ? 0 : 1;
}
