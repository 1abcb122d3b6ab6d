// Times one upload through the program's window: its status memo, its progress bar, its port
// and its Rescue mode box, driven by the upload exactly as "Update" drives them, to the
// simulated Doser on a pseudo-terminal, run in a process of its own (so that its processor time
// is not counted). Sets the wall time against the floor the exchange prescribes (the Delays it
// asks for plus its busy pauses) and the processor time against the busy pauses, and meters
// where the rest goes. The upload runs twice: plainly, for the figures the aims speak of, and
// then metered call by call, for the breakdown (the metering reads clocks around every data
// byte, which costs time of its own). Prints the figures; it judges nothing.
//
//   bench_window_upload [image bytes]   (default 65536: two uploads of 90 s; the platform is Qt's)
#include "BenchSupport.h"
#include "UploadEnds.h"
#include "app/MainWindow.h"
#include "app/ProgressBar.h"
#include "app/StatusMemo.h"
#include "firmware/FirmwareUpload.h"
#include "firmware/MemoNarration.h"
#include "serial/Port.h"
#include "sim/PtyDoser.h"
#include "waits/Waits.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int32_t kDefaultImageBytes = 64 * 1024;

// ---- Metering ------------------------------------------------------------------------------

/// Where the upload's time goes, on the window's thread.
enum Cost {
    kPauses,      // uDelay before each data byte
    kWrites,      // the port's writes
    kReads,       // the port's reads
    kCountText,   // the memo's text once a block
    kOtherText,   // the memo's other texts
    kProgress,    // the progress bar, its repaints included
    kPainting,    // events of the Delays that paint the window
    kMemoLayout,  // events of the Delays that bring the memo's document up to date
    kOtherEvents, // the Delays' other events (timers, the port's wake-ups, input)
    kWaiting,     // the Delays themselves beyond the events they dispatch
    kCostCount
};

const char* const kCostNames[kCostCount] = {
    "busy pauses (uDelay)",       "port writes",         "port reads",
    "memo: count per block",      "memo: other texts",   "progress bar updates",
    "Delays: painting",           "Delays: memo layout", "Delays: other events",
    "Delays: the waiting itself",
};

struct Tally {
    double cpu = 0;
    double wall = 0;
    std::uint64_t calls = 0;
};

/// Adds up, per cost, the thread CPU time and the wall time spent inside metered calls. A call
/// metered inside another one counts for itself only, not for the outer one.
class Ledger {
public:
    class Scope {
    public:
        Scope(Ledger& ledger, Cost cost) : ledger_(ledger) {
            ledger_.stack_.push_back({cost, bench::threadCpuSeconds(), bench::wallSeconds()});
        }
        ~Scope() {
            const Frame frame = ledger_.stack_.back();
            ledger_.stack_.pop_back();
            const double cpu = bench::threadCpuSeconds() - frame.cpuStart;
            const double wall = bench::wallSeconds() - frame.wallStart;
            Tally& tally = ledger_.tallies_[frame.cost];
            tally.cpu += cpu - frame.innerCpu;
            tally.wall += wall - frame.innerWall;
            ++tally.calls;
            ++ledger_.scopes_;
            if (!ledger_.stack_.empty()) {
                ledger_.stack_.back().innerCpu += cpu;
                ledger_.stack_.back().innerWall += wall;
            }
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Ledger& ledger_;
    };

    /// True while the innermost metered call is a Delay: its events are metered on their own.
    bool insideDelay() const { return !stack_.empty() && stack_.back().cost == kWaiting; }
    const Tally& operator[](Cost cost) const { return tallies_[cost]; }
    std::uint64_t scopes() const { return scopes_; }

private:
    struct Frame {
        Cost cost;
        double cpuStart;
        double wallStart;
        double innerCpu = 0;
        double innerWall = 0;
    };
    std::vector<Frame> stack_;
    std::array<Tally, kCostCount> tallies_{};
    std::uint64_t scopes_ = 0;
};

/// The application object, metering the events that the Delays dispatch.
class MeteredApplication : public QApplication {
public:
    MeteredApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override {
        if (ledger == nullptr || !ledger->insideDelay()) {
            return QApplication::notify(receiver, event);
        }
        const Ledger::Scope scope(*ledger, costOf(receiver, event->type()));
        return QApplication::notify(receiver, event);
    }

    Ledger* ledger = nullptr;

private:
    static Cost costOf(QObject* receiver, QEvent::Type type) {
        if (type == QEvent::UpdateRequest || type == QEvent::Paint || type == QEvent::UpdateLater ||
            type == QEvent::Expose) {
            return kPainting;
        }
        if (type == QEvent::MetaCall && qobject_cast<app::StatusMemo*>(receiver) != nullptr) {
            return kMemoLayout;
        }
        return kOtherEvents;
    }
};

class MeteredPort : public serial::Port {
public:
    MeteredPort(serial::Port& port, Ledger& ledger) : port_(port), ledger_(ledger) {}

    bool Active() const override { return port_.Active(); }
    void SetActive(bool active) override { port_.SetActive(active); }
    const std::string& DeviceName() const override { return port_.DeviceName(); }
    void WriteByte(std::uint8_t value) override {
        const Ledger::Scope scope(ledger_, kWrites);
        port_.WriteByte(value);
    }
    void WriteAnsiString(std::string_view bytes) override {
        const Ledger::Scope scope(ledger_, kWrites);
        port_.WriteAnsiString(bytes);
    }
    std::string ReadAnsiString() override {
        const Ledger::Scope scope(ledger_, kReads);
        return port_.ReadAnsiString();
    }
    std::string readWithin(std::uint32_t timeoutMs) override {
        const Ledger::Scope scope(ledger_, kReads);
        return port_.readWithin(timeoutMs);
    }
    bool requestLowLatency() override { return port_.requestLowLatency(); }
    void lockUpload() override { port_.lockUpload(); }
    void unlockUpload() noexcept override { port_.unlockUpload(); }

private:
    serial::Port& port_;
    Ledger& ledger_;
};

class MeteredWaits : public bench::CountingWaits {
public:
    explicit MeteredWaits(Ledger& ledger) : ledger_(ledger) {}

    void Delay(std::uint32_t ms) override {
        const Ledger::Scope scope(ledger_, kWaiting);
        CountingWaits::Delay(ms);
    }
    void uDelay(std::uint32_t n) override {
        const Ledger::Scope scope(ledger_, kPauses);
        CountingWaits::uDelay(n);
    }

private:
    Ledger& ledger_;
};

class MeteredMemo : public firmware::StatusDisplay {
public:
    MeteredMemo(app::StatusMemo& memo, Ledger& ledger) : memo_(memo), ledger_(ledger) {}

    void clear() override {
        const Ledger::Scope scope(ledger_, kOtherText);
        memo_.clear();
    }
    void addLine(const std::string& line) override {
        const Ledger::Scope scope(ledger_, kOtherText);
        memo_.addLine(line);
    }
    void append(const std::string& text) override {
        const Ledger::Scope scope(ledger_, kOtherText);
        memo_.append(text);
    }
    void setText(const std::string& text) override { // the upload sets only the count text
        const Ledger::Scope scope(ledger_, kCountText);
        memo_.setText(text);
    }
    std::string text() const override { return memo_.text(); }

private:
    app::StatusMemo& memo_;
    Ledger& ledger_;
};

class MeteredProgress : public firmware::ProgressDisplay {
public:
    MeteredProgress(app::ProgressBar& bar, Ledger& ledger) : bar_(bar), ledger_(ledger) {}

    void setMinimum(int value) override {
        const Ledger::Scope scope(ledger_, kProgress);
        bar_.setMinimum(value);
    }
    void setMaximum(int value) override {
        const Ledger::Scope scope(ledger_, kProgress);
        bar_.setMaximum(value);
    }
    void setValue(int value) override {
        const Ledger::Scope scope(ledger_, kProgress);
        bar_.setValue(value);
    }

private:
    app::ProgressBar& bar_;
    Ledger& ledger_;
};

/// What one metered call costs the metering itself, in CPU seconds.
double meteringCostPerScope() {
    Ledger scratch;
    constexpr int kRuns = 20000;
    const double start = bench::threadCpuSeconds();
    for (int i = 0; i < kRuns; ++i) {
        const Ledger::Scope scope(scratch, kWrites);
    }
    return (bench::threadCpuSeconds() - start) / kRuns;
}

// ---- The device, in a process of its own ----------------------------------------------------

/// A Doser is a machine of its own: its work must not take the program's processor. With two
/// or more processors the device runs on the last one and the program on the others, so that
/// waking the device for each byte written does not pre-empt the program. Returns false on a
/// single processor, where both share it.
bool keepOffTheDevicesProcessor(bool device) {
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (processors < 2) {
        return false;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    if (device) {
        CPU_SET(static_cast<int>(processors - 1), &set);
    } else {
        for (long cpu = 0; cpu + 1 < processors; ++cpu) {
            CPU_SET(static_cast<int>(cpu), &set);
        }
    }
    return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

/// Runs the simulated Doser on a pseudo-terminal in a child process, so that its processor time
/// is not counted. The child is forked before any thread starts here.
class DeviceProcess {
public:
    explicit DeviceProcess(const std::string& expectedImage) {
        int toParent[2], toChild[2];
        if (::pipe(toParent) != 0 || ::pipe(toChild) != 0) {
            std::perror("pipe");
            std::exit(1);
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toParent[0]);
            ::close(toChild[1]);
            serve(expectedImage, toParent[1], toChild[0]);
        }
        ::close(toParent[1]);
        ::close(toChild[0]);
        fromChild_ = toParent[0];
        toChild_ = toChild[1];
        char name[256] = {};
        const ssize_t n = ::read(fromChild_, name, sizeof name - 1);
        path_.assign(name, n > 0 ? static_cast<std::size_t>(n) : 0);
    }

    const std::string& path() const { return path_; }

    /// Ends the device; true when one upload ended with EOT and brought it the whole image,
    /// intact, with its filler.
    bool finish() {
        const char go = 1;
        [[maybe_unused]] const auto w = ::write(toChild_, &go, 1);
        char intact = 0;
        const bool answered = ::read(fromChild_, &intact, 1) == 1;
        ::waitpid(pid_, nullptr, 0);
        return answered && intact == 1;
    }

private:
    [[noreturn]] static void serve(const std::string& expectedImage, int toParent, int fromParent) {
        bool intact = false;
        sim::Options healthy; // a healthy device that answers at once
        if (keepOffTheDevicesProcessor(true)) {
            // On a processor of its own it listens all the time, as a device's receiver does:
            // the program's writes then do not pay for waking it, which no real line costs.
            healthy.listening = sim::PseudoTerminal::Listening::Always;
        }
        {
            sim::PtyDoser doser(healthy);
            [[maybe_unused]] const auto w =
                ::write(toParent, doser.path().data(), doser.path().size());
            char go = 0;
            [[maybe_unused]] const auto r = ::read(fromParent, &go, 1);
            doser.waitForEvent(sim::EventKind::UploadEnded, std::chrono::seconds(2));
            const std::vector<std::string> uploads = doser.uploads();
            intact = uploads.size() == 1 && uploads.front() == expectedImage;
        }
        const char answer = intact ? 1 : 0;
        [[maybe_unused]] const auto w = ::write(toParent, &answer, 1);
        ::_exit(0);
    }

    pid_t pid_ = -1;
    int fromChild_ = -1;
    int toChild_ = -1;
    std::string path_;
};

// ---- The runs ------------------------------------------------------------------------------

struct Run {
    firmware::UploadEnd end{};
    bool intact = false;
    double wall = 0;
    double processCpu = 0;
    double threadCpu = 0;
    double askedDelays = 0;
    double pauses = 0;

    double floor() const { return askedDelays + pauses; }
    double cpuShare() const { return 100.0 * processCpu / wall; }
    double pauseShare() const { return 100.0 * pauses / wall; }
};

/// Lets the window be shown and painted before an upload starts.
void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

/// One upload of the window's image to the device, as "Update" runs it.
Run upload(TForm1& form, DeviceProcess& device, serial::Port& port, bench::CountingWaits& waits,
           firmware::StatusDisplay& memo, firmware::ProgressDisplay& progress) {
    form.vaComm1.SetActive(false);
    form.vaComm1.SetDeviceName(device.path());
    RxText.clear(); // as after start-up: one reset request is answered at once
    settle(300);
    firmware::MemoNarration narration(memo, progress);
    const firmware::UploadContext context{
        port, RxText, waits, narration, [&form] { return form.CheckBox1->isChecked(); }};
    Run run;
    const double cpuStart = bench::processCpuSeconds();
    const double threadStart = bench::threadCpuSeconds();
    const double start = bench::wallSeconds();
    const firmware::UploadResult result =
        firmware::runUpload(context, form.FileBuffer, form.FileSize, form.AFileName);
    if (result.portError) {
        std::printf("upload aborted: %s\n", result.portError->what());
        std::exit(1);
    }
    run.end = result.end;
    run.wall = bench::wallSeconds() - start;
    run.threadCpu = bench::threadCpuSeconds() - threadStart;
    run.processCpu = bench::processCpuSeconds() - cpuStart;
    run.askedDelays = static_cast<double>(waits.askedMs) / 1000.0;
    run.pauses = waits.pauseSeconds;
    run.intact = device.finish();
    return run;
}

void printRun(const Run& run) {
    std::printf("  result: %s; image delivered intact: %s\n", bench::endName(run.end),
                run.intact ? "yes" : "no");
    std::printf("  wall time                 %9.3f s\n", run.wall);
    std::printf(
        "  prescribed floor          %9.3f s   (Delays asked %.3f s + busy pauses %.3f s)\n",
        run.floor(), run.askedDelays, run.pauses);
    std::printf("  wall / floor              %9.4f     (aim: at most 1.01)\n",
                run.wall / run.floor());
    std::printf("  CPU time                  %9.3f s   %6.2f %% of the wall time\n", run.processCpu,
                run.cpuShare());
    std::printf("  busy pauses               %9.3f s   %6.2f %% of the wall time\n", run.pauses,
                run.pauseShare());
    std::printf("  CPU share above the pauses          %6.2f points (aim: at most 2)\n",
                run.cpuShare() - run.pauseShare());
}

void printTally(const char* name, const Tally& tally) {
    std::printf("  %-28s %9.3f %9.3f %9llu %10.1f\n", name, tally.cpu, tally.wall,
                static_cast<unsigned long long>(tally.calls),
                tally.calls != 0 ? tally.cpu * 1e6 / static_cast<double>(tally.calls) : 0.0);
}

void printBreakdown(const Run& run, const Ledger& ledger, double meteringCostPerScope) {
    std::printf("  the busy pauses' own CPU time is %.3f s: the CPU beyond it is %.2f points\n\n",
                ledger[kPauses].cpu, 100.0 * (run.processCpu - ledger[kPauses].cpu) / run.wall);
    std::printf("  window thread                    CPU s    wall s     calls  CPU us/call\n");
    double meteredCpu = 0;
    double meteredWall = 0;
    for (int cost = 0; cost < kCostCount; ++cost) {
        printTally(kCostNames[cost], ledger[static_cast<Cost>(cost)]);
        meteredCpu += ledger[static_cast<Cost>(cost)].cpu;
        meteredWall += ledger[static_cast<Cost>(cost)].wall;
    }
    std::printf("  %-28s %9.3f %9.3f\n", "the rest (upload, metering)", run.threadCpu - meteredCpu,
                run.wall - meteredWall);
    std::printf("  %-28s %9.3f\n", "other threads", run.processCpu - run.threadCpu);
    std::printf("  the metering itself, estimated: %.3f s of CPU in %llu metered calls\n",
                meteringCostPerScope * static_cast<double>(ledger.scopes()),
                static_cast<unsigned long long>(ledger.scopes()));
    const double delaysWall =
        ledger[kWaiting].wall + ledger[kPainting].wall + ledger[kOtherEvents].wall;
    std::printf("  the Delays took %+.3f s against what they asked; the calls outside them, the "
                "pauses aside, %.3f s\n",
                delaysWall - run.askedDelays, run.wall - delaysWall - ledger[kPauses].wall);
}

} // namespace

int main(int argc, char** argv) {
    const std::int32_t imageBytes = argc >= 2 ? std::atoi(argv[1]) : kDefaultImageBytes;
    if (imageBytes <= 10 || imageBytes > firmware::kImageLimitBytes) {
        std::fprintf(stderr, "the image must have 11 to %d bytes\n", firmware::kImageLimitBytes);
        return 2;
    }
    const std::string image = bench::randomImage(imageBytes);
    const std::string expected = bench::withFiller(image);
    // One device for each upload, forked before the application starts any thread.
    DeviceProcess plainDevice(expected);
    DeviceProcess meteredDevice(expected);
    const bool apart = keepOffTheDevicesProcessor(false); // before any thread of the program

    MeteredApplication application(argc, argv);
    QTemporaryDir home;
    const std::string imagePath = home.path().toStdString() + "/firmware.bin";
    std::ofstream(imagePath, std::ios::binary) << image;

    TForm1::Environment environment;
    environment.showError = [](QWidget*, const QString& message) {
        std::fprintf(stderr, "error box: %s\n", qPrintable(message));
    };
    environment.chooseFile = [&](QFileDialog&) { return QString::fromStdString(imagePath); };
    environment.home = home.path().toStdString();
    environment.deviceFolder = environment.home + "/dev/";
    TForm1 form(std::move(environment));
    Form1 = &form;
    form.show();
    form.CornerButton1Click(form.CornerButton1); // loads the image through the window

    std::printf("upload through the window: %d bytes (%zu blocks), platform %s, %s\n", imageBytes,
                expected.size() / 128, qPrintable(QApplication::platformName()),
                apart ? "the device on a processor of its own" : "one processor for both");
    std::fflush(stdout);

    bench::CountingWaits plainWaits;
    const Run plain =
        upload(form, plainDevice, form.vaComm1, plainWaits, *form.Memo1, *form.TMSFMXTrackBar1);
    std::printf("\nplain run: the figures of the aims\n");
    printRun(plain);
    std::fflush(stdout);

    Ledger ledger;
    const double meteringCost = meteringCostPerScope();
    MeteredPort port(form.vaComm1, ledger);
    MeteredWaits waits(ledger);
    MeteredMemo memo(*form.Memo1, ledger);
    MeteredProgress progress(*form.TMSFMXTrackBar1, ledger);
    application.ledger = &ledger;
    const Run metered = upload(form, meteredDevice, port, waits, memo, progress);
    application.ledger = nullptr;
    std::printf("\nmetered run: where the time goes (the metering adds to it)\n");
    printRun(metered);
    printBreakdown(metered, ledger, meteringCost);

    const bool good = plain.intact && metered.intact && plain.end == firmware::UploadEnd::Success &&
                      metered.end == firmware::UploadEnd::Success;
    return good ? 0 : 1;
}
