// Sets the program's window against a bare Qt window with the same kinds of controls: the time
// from launching the program to the end of its window's first paint, the part of it that builds
// and shows the window, the CPU time and the peak resident memory of the process. Each window
// starts in a child process of its own, which ends right after that first paint; the two take
// turns, several rounds, and the medians are compared. Prints the figures; it judges nothing.
//
//   bench_startup [rounds]         (default 10; the platform is Qt's, e.g. QT_QPA_PLATFORM)
#include "BareWindow.h"
#include "BenchSupport.h"
#include "app/MainWindow.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kDefaultRounds = 10;
constexpr int kPaintTimeoutMs = 20000;

// ---- The child: one window, measured ---------------------------------------------------

/// Notes the first paint of the window it watches.
class FirstPaint : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

std::unique_ptr<QMainWindow> makeWindow(bool real) {
    if (!real) {
        return std::make_unique<bench::BareWindow>();
    }
    auto window = std::make_unique<TForm1>();
    Form1 = window.get();
    return window;
}

/// Builds the window and shows it, up to the end of its first paint: the part that is timed.
/// Returns null when it was never painted. Kept out of line, so that a profiler can count it
/// alone: valgrind --tool=callgrind --toggle-collect='*showWindow*' bench_startup --child real
[[gnu::noinline]] std::unique_ptr<QMainWindow> showWindow(bool real) {
    std::unique_ptr<QMainWindow> window = makeWindow(real);
    FirstPaint firstPaint;
    window->installEventFilter(&firstPaint);
    window->show();
    bool timedOut = false;
    QTimer::singleShot(kPaintTimeoutMs, [&] { timedOut = true; });
    while (!firstPaint.painted && !timedOut) {
        // Returns only once the event that painted is handled, so the whole pass is done.
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    window->removeEventFilter(&firstPaint);
    return timedOut ? nullptr : std::move(window);
}

/// Builds and shows one window the way main() does; prints when its first paint ended (on the
/// monotonic clock, which the parent shares) and how long building and showing it took, in
/// milliseconds. Ends there: closing down is no part of the start-up.
int runChild(int argc, char** argv, bool real) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZelmFlash"));
    const double windowStart = bench::wallSeconds();
    const std::unique_ptr<QMainWindow> window = showWindow(real);
    const double shown = bench::wallSeconds();
    if (!window) {
        std::fprintf(stderr, "the window was never painted\n");
        std::_Exit(1);
    }
    std::printf("%f %f %s\n", shown * 1e3, (shown - windowStart) * 1e3,
                qPrintable(QApplication::platformName()));
    std::fflush(stdout);
    std::_Exit(0);
}

// ---- The parent: alternating children, medians ----------------------------------------

struct Run {
    double launchMs = 0; // from the parent's spawn to the end of the first paint
    double windowMs = 0; // window constructed and shown, to the end of its first paint
    double cpuMs = 0;    // user + system time of the child
    double peakKiB = 0;  // peak resident set of the child
    std::string platform;
};

Run runOnce(const char* self, const char* which) {
    int out[2];
    if (::pipe(out) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* args[] = {const_cast<char*>(self), const_cast<char*>("--child"), const_cast<char*>(which),
                    nullptr};
    pid_t child = 0;
    const double start = bench::wallSeconds();
    if (posix_spawnp(&child, self, &actions, nullptr, args, environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    std::string text;
    char chunk[256];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    Run run;
    double paintedMs = 0;
    char platform[64] = {};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "%lf %lf %63s", &paintedMs, &run.windowMs, platform) != 3) {
        std::fprintf(stderr, "the %s window's process failed\n", which);
        std::exit(1);
    }
    run.launchMs = paintedMs - start * 1e3;
    run.platform = platform;
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.peakKiB = static_cast<double>(usage.ru_maxrss);
    return run;
}

double medianOf(const std::vector<Run>& runs, double Run::*field) {
    std::vector<double> values;
    for (const Run& run : runs) {
        values.push_back(run.*field);
    }
    return bench::median(values);
}

void printRow(const char* label, const std::vector<Run>& real, const std::vector<Run>& bare,
              double Run::*field, const char* aim) {
    const double r = medianOf(real, field);
    const double b = medianOf(bare, field);
    std::printf("%-36s %12.1f %12.1f %9.3f   %s\n", label, r, b, r / b, aim);
}

// self: the benchmark's own argv[0], which finds it again as the shell found it.
int runParent(const char* self, int rounds) {
    std::vector<Run> real, bare;
    for (int round = 0; round < rounds; ++round) {
        // Each side goes first in every other round, so neither gains from a warm cache.
        if (round % 2 == 0) {
            real.push_back(runOnce(self, "real"));
            bare.push_back(runOnce(self, "bare"));
        } else {
            bare.push_back(runOnce(self, "bare"));
            real.push_back(runOnce(self, "real"));
        }
    }
    std::printf("window start-up: the program's window against a bare Qt window\n");
    std::printf("platform %s, %d rounds, alternated, medians\n\n", real.front().platform.c_str(),
                rounds);
    std::printf("%-36s %12s %12s %9s\n", "", "program", "bare", "ratio");
    printRow("start-up: launch to first paint ms", real, bare, &Run::launchMs,
             "(aim: at most 1.10)");
    printRow("  of it the window: build and show ms", real, bare, &Run::windowMs, "");
    printRow("CPU time to first paint ms", real, bare, &Run::cpuMs, "");
    printRow("peak resident memory KiB", real, bare, &Run::peakKiB, "(aim: at most 1.10)");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        return runChild(argc, argv, std::strcmp(argv[2], "real") == 0);
    }
    const int rounds = argc >= 2 ? std::atoi(argv[1]) : kDefaultRounds;
    return runParent(argv[0], rounds > 0 ? rounds : kDefaultRounds);
}
