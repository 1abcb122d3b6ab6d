#pragma once

// The parts of the soak that run the program and keep score: the watch of the processes'
// memory, descriptors and threads, the tally by fault, and one judged run.
#include "ChildProcess.h"
#include "ProcessSample.h"
#include "SoakFaults.h"

#include <atomic>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace soak {

/// What one process held over its life: its first and last samples and the most of each.
struct Figures {
    std::optional<bench::ProcessSample> first, last;
    bench::ProcessSample most;
    void add(const bench::ProcessSample& sample);
};

/// Samples every watched process every few milliseconds on a thread of its own.
class ProcessWatch {
public:
    ProcessWatch();
    ~ProcessWatch();
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    /// Samples pid until forget(pid), once it runs program (the file's name); call while the
    /// process runs.
    void watch(pid_t pid, const std::string& program);
    /// Stops sampling pid and returns what it held; call before its end is collected.
    Figures forget(pid_t pid);
    /// What pid held so far.
    Figures figures(pid_t pid);

private:
    struct Watched {
        unsigned long long start;
        std::string program;
        Figures figures;
    };
    void sampleAll();

    std::mutex mutex_;
    std::map<pid_t, Watched> watched_;
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};

/// The judgement of one device's upload or one plug cycle.
struct Verdict {
    std::string fault;
    bool right = true;
    std::string why; ///< what was wrong
};

/// Runs, right and wrong endings by fault, in the order faults were first met; and every wrong
/// ending as it comes, with what replays it.
class Tally {
public:
    explicit Tally(std::vector<std::string> order) : order_(std::move(order)) {}
    void add(const Verdict& verdict, const std::string& replay);
    bool anyWrong() const;
    void print() const;
    std::size_t runs() const;

private:
    struct Counts {
        std::size_t runs = 0, right = 0, wrong = 0;
    };
    mutable std::mutex mutex_;
    std::vector<std::string> order_;
    std::map<std::string, Counts> counts_;
};

/// Where a run's files go and what it runs.
struct Surroundings {
    std::string cli;    ///< zelmflash-cli
    std::string folder; ///< a folder of this run's own
    ProcessWatch& watch;
};

/// Runs trial and judges each of its devices; figures gets what the program held.
std::vector<Verdict> runTrial(const Trial& trial, const std::string& image,
                              const Surroundings& surroundings, Figures& figures);

/// The records of a --log file, by device, in the order written.
std::multimap<std::string, nlohmann::json> recordsByDevice(const std::string& logPath);

/// The records of device among records.
std::vector<nlohmann::json> recordsOf(const std::multimap<std::string, nlohmann::json>& records,
                                      const std::string& device);

/// Whether a program started here has ended; its end is left for ChildProcess to collect, so
/// that its process id cannot be given to another process while it is still signalled.
bool hasEnded(pid_t pid);

/// Held while this process makes descriptors (a Doser's pseudo-terminal, a server's) and while
/// it starts programs: a descriptor made in the moment before it is marked close-on-exec would
/// leak into a program started then, and a Doser's copy there keeps its line up after it hangs
/// up. Ser2net's kit also takes its free ports from one list.
std::mutex& startLock();

/// The image as the device receives it: with its filler.
std::string sentBytes(const std::string& image);

/// Random bytes of the given size.
std::string randomBytes(Random& random, std::int32_t size);

} // namespace soak
