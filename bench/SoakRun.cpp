/*
 * Runs one drawn trial of the upload program against simulated Dosers and judges how it ended,
 * while a background thread samples the memory, descriptors and threads of the watched processes.
 * runTrial builds the rig, starts the program, plays the trial's signal or server restart on it,
 * and only after the program has ended reads its log, its standard error and what the Dosers
 * received. These are held against the endings the trial allows, which gives one verdict per
 * device for the tally. Runs may share a ProcessWatch and a Tally, which lock their own state, and
 * startLock() keeps the building of rigs, server restarts and program starts apart. A run's folder
 * must be its own, because the image and the log have fixed names in it.
 */
#include "SoakRun.h"

#include "HostileServer.h"
#include "Ser2net.h"
#include "sim/PtyDoser.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>

namespace soak {

using Json = nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// ---- the watch of the processes ----

void Figures::add(const bench::ProcessSample& sample) {
    // The first sample is kept for good and the last is replaced on each call, so the two show
    // growth over a process's life. The maxima are taken field by field and may come from
    // different samples.
    if (!first) {
        first = sample;
    }
    last = sample;
    most.residentKiB = std::max(most.residentKiB, sample.residentKiB);
    most.peakKiB = std::max(most.peakKiB, sample.peakKiB);
    most.descriptors = std::max(most.descriptors, sample.descriptors);
    most.threads = std::max(most.threads, sample.threads);
}

/// Often enough to see the threads of a short upload, seldom enough to cost little.
constexpr auto kSampleEvery = 20ms;

// The thread starts inside the initializer and uses stop_, mutex_ and watched_ at once, so these
// must be declared before sampler_.
ProcessWatch::ProcessWatch()
    : sampler_([this] {
          while (!stop_) {
              sampleAll();
              std::this_thread::sleep_for(kSampleEvery);
          }
      }) {}

// The flag is read once per round, so joining takes at most the pass under way and one 20 ms
// sleep. Without the join, destroying the running thread would end the whole process.
ProcessWatch::~ProcessWatch() {
    stop_ = true;
    sampler_.join();
}

// Watching a pid again replaces its entry and starts its figures afresh. If the process has
// already gone, or the system tells no start, 0 is stored; sampleAll then finds no start to match
// it, and the figures stay empty.
void ProcessWatch::watch(pid_t pid, const std::string& program) {
    const std::optional<unsigned long long> start = bench::processStart(pid);
    // The system names a process by the first 15 characters of its program's file name.
    const std::string name = std::filesystem::path(program).filename().string().substr(0, 15);
    // The start was read from the system before taking the lock, so the lock is held just for the
    // map.
    const std::lock_guard lock(mutex_);
    watched_[pid] = {start.value_or(0), name, {}};
}

// Ends the watch and hands over what was gathered; a pid that is not watched gives empty figures.
// Call it before the process is reaped, while its pid cannot yet belong to another.
Figures ProcessWatch::forget(pid_t pid) {
    const std::lock_guard lock(mutex_);
    const auto found = watched_.find(pid);
    if (found == watched_.end()) {
        return {};
    }
    Figures figures = found->second.figures;
    watched_.erase(found);
    return figures;
}

// A copy of the figures so far; unlike forget, it lets the sampling go on.
Figures ProcessWatch::figures(pid_t pid) {
    const std::lock_guard lock(mutex_);
    return watched_[pid].figures;
}

// The lock is held for the whole pass, so watch, forget and figures wait until all watched
// processes have been read. In return no entry can vanish while it is being sampled.
void ProcessWatch::sampleAll() {
    const std::lock_guard lock(mutex_);
    for (auto& [pid, watched] : watched_) {
        const std::optional<bench::ProcessSample> sample = bench::sampleProcess(pid);
        // A sample counts once the program runs (not the moment between the start of its
        // process and of its program), and only if the process was still the one watched after
        // it was taken.
        if (sample && sample->program == watched.program &&
            bench::processStart(pid) == watched.start) {
            watched.figures.add(*sample);
        }
    }
}

// ---- the tally ----

void Tally::add(const Verdict& verdict, const std::string& replay) {
    // Verdicts are counted per device, so a run of 16 Dosers adds 16 to the runs. order_ remembers
    // in which order the faults first appeared, as the table prints them. The report is printed
    // under the lock too, which keeps the lines of parallel runs from mixing.
    const std::lock_guard lock(mutex_);
    Counts& counts = counts_[verdict.fault];
    ++counts.runs;
    ++(verdict.right ? counts.right : counts.wrong);
    if (std::find(order_.begin(), order_.end(), verdict.fault) == order_.end()) {
        order_.push_back(verdict.fault);
    }
    if (!verdict.right) {
        std::printf("WRONG ENDING (%s): %s: %s\n", replay.c_str(), verdict.fault.c_str(),
                    verdict.why.c_str());
        // Output to a file or pipe is buffered; flushing shows a wrong ending at once, also when
        // the soak is stopped later.
        std::fflush(stdout);
    }
}

bool Tally::anyWrong() const {
    const std::lock_guard lock(mutex_);
    return std::any_of(counts_.begin(), counts_.end(),
                       [](const auto& entry) { return entry.second.wrong > 0; });
}

std::size_t Tally::runs() const {
    const std::lock_guard lock(mutex_);
    std::size_t runs = 0;
    for (const auto& [fault, counts] : counts_) {
        runs += counts.runs;
    }
    return runs;
}

void Tally::print() const {
    const std::lock_guard lock(mutex_);
    // The rule's first cell has 34 dashes: the 32 characters of the name column and a blank on
    // either side.
    std::printf("| %-32s | %7s | %7s | %5s |\n|%s|--------:|--------:|------:|\n", "fault", "runs",
                "right", "wrong", std::string(34, '-').c_str());
    Counts all;
    for (const std::string& fault : order_) {
        const auto found = counts_.find(fault);
        if (found == counts_.end()) {
            continue;
        }
        const Counts& counts = found->second;
        std::printf("| %-32s | %7zu | %7zu | %5zu |\n", fault.c_str(), counts.runs, counts.right,
                    counts.wrong);
        all.runs += counts.runs;
        all.right += counts.right;
        all.wrong += counts.wrong;
    }
    std::printf("| %-32s | %7zu | %7zu | %5zu |\n", "all", all.runs, all.right, all.wrong);
}

// ---- one run ----

std::multimap<std::string, Json> recordsByDevice(const std::string& logPath) {
    // Keyed by the device's name as -p gave it. A log that does not exist gives no records, which
    // is right for a refused image and is reported as "0 records, not one" elsewhere.
    std::multimap<std::string, Json> records;
    std::ifstream log(logPath);
    for (std::string line; std::getline(log, line);) {
        // With exceptions turned off, a line that is not valid JSON, such as one cut short,
        // becomes a discarded value. That is no object, so the line is passed over.
        const Json record = Json::parse(line, nullptr, false);
        if (record.is_object() && record.contains("device")) {
            records.emplace(record.value("device", ""), record);
        }
    }
    return records;
}

std::vector<Json> recordsOf(const std::multimap<std::string, Json>& records,
                            const std::string& device) {
    // Records with the same key keep the order of their insertion, so these come in the order of
    // the log.
    std::vector<Json> own;
    for (auto [at, end] = records.equal_range(device); at != end; ++at) {
        own.push_back(at->second);
    }
    return own;
}

// WNOWAIT leaves the ended child unreaped, so that child.wait() can still collect its exit status.
// With WNOHANG the call also returns 0 for a child still running, but then si_pid stays 0; hence
// the zeroed info and the second comparison.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// One mutex for the whole process. It is not recursive: a thread holding it must not build a Rig
// or call restartServer.
std::mutex& startLock() {
    static std::mutex lock;
    return lock;
}

// The image as the device must receive it, filled up with kSub. 1000 bytes leave 104 in the last
// block and get 24 more, 1024 in all, the 8 blocks of blocksOf. An image of 256 bytes gets a whole
// block of filler and becomes 384 bytes, 3 blocks.
std::string sentBytes(const std::string& image) {
    constexpr std::size_t kBlock = 128;
    return image + std::string(kBlock - image.size() % kBlock, sim::kSub);
}

// Takes one draw per byte and keeps its low 8 bits, so the same generator state gives the same
// image again. size must not be negative.
std::string randomBytes(Random& random, std::int32_t size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

namespace {

/// The rig of a run: its simulated Dosers and the server in front of them, where the route has
/// one.
struct Rig {
    // Members are destroyed in reverse order, so a server goes before the Dosers whose terminals
    // it was given.
    std::vector<std::unique_ptr<sim::PtyDoser>> dosers;
    std::unique_ptr<Ser2net> ser2net;
    std::unique_ptr<HostileServer> flood;
    std::vector<std::string> ports; ///< as -p names each device

    // ports follows the order of trial.devices, on which runTrial relies when it matches records
    // to devices by index. A flood has one port and no Dosers, so its trial must have exactly one
    // device.
    explicit Rig(const Trial& trial) {
        // A restarted server must get its ports back before another looks for free ones.
        const std::lock_guard lock(startLock());
        if (trial.route == Route::Flood) {
            flood = std::make_unique<HostileServer>(HostileServer::flood(60s));
            ports.push_back(flood->socketText());
            return;
        }
        std::vector<std::string> paths;
        for (const Device& device : trial.devices) {
            dosers.push_back(std::make_unique<sim::PtyDoser>(device.faults));
            paths.push_back(dosers.back()->path());
        }
        if (trial.route == Route::Local) {
            ports = paths;
            return;
        }
        ser2net = std::make_unique<Ser2net>(paths);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            ports.push_back(trial.route == Route::Raw ? ser2net->rawPort(i)
                                                      : ser2net->rfc2217Port(i));
        }
    }

    // For Raw and Telnet routes only: the others have no ser2net.
    void restartServer() {
        const std::lock_guard lock(startLock());
        ser2net->restart();
    }
};

std::vector<std::string> commandLine(const Trial& trial, const Surroundings& surroundings,
                                     const std::string& imagePath, const std::string& logPath,
                                     const std::vector<std::string>& ports) {
    std::vector<std::string> args = {surroundings.cli, "upload", imagePath, "-q", "--log", logPath};
    for (const std::string& port : ports) {
        args.insert(args.end(), {"-p", port});
    }
    args.insert(args.end(), trial.options.begin(), trial.options.end());
    return args;
}

// The default stands for AfterRefusal. Started and Never do not get here, as momentCame deals with
// Started itself and asks for InBlocks when a restart is due.
sim::EventKind eventOf(Stage stage) {
    switch (stage) {
    case Stage::Waking:
        return sim::EventKind::WakeByte;
    case Stage::InBlocks:
        return sim::EventKind::BlockAccepted;
    case Stage::Saving:
        return sim::EventKind::UploadEnded;
    default:
        return sim::EventKind::BlockRefused;
    }
}

/// Whether the moment for the trial's signal or server restart has come.
bool momentCame(const Trial& trial, Rig& rig, const ChildProcess& child) {
    // Until the program has its handler in place, the signal's default action would kill it
    // without a record.
    if (trial.stage == Stage::Started) {
        return child.waitUntilHandling(trial.signal, 10ms);
    }
    // A restart in the blocks comes with stage Never and borrows the InBlocks event. Only the
    // first Doser is listened to, so with several devices it alone sets the moment.
    const Stage stage = trial.restart == Restart::InBlocks ? Stage::InBlocks : trial.stage;
    return rig.dosers.at(0)->waitForEvent(eventOf(stage), 10ms);
}

/// The longest a run may take: the slowest ending is a Rescue wake of a second, a flood's two
/// seconds, or 16 devices of 11 blocks on a loaded machine.
constexpr auto kRunLimit = 120s;

/// Plays the trial's outside events on the running program until it ends; whether it ended in
/// time.
bool actUntilEnded(const Trial& trial, Rig& rig, const ChildProcess& child) {
    // At most one outside event is played per run. If the program ends before the moment comes,
    // nothing is sent and the judgement shows the difference.
    bool pending = trial.stage != Stage::Never || trial.restart == Restart::InBlocks;
    const Clock::time_point limit = Clock::now() + kRunLimit;
    while (!hasEnded(child.pid())) {
        if (Clock::now() > limit) {
            // The killed program is still left for child.wait() to reap; the false makes wrongEnd
            // report the timeout.
            child.signal(SIGKILL);
            return false;
        }
        if (pending && momentCame(trial, rig, child)) {
            pending = false;
            // The delay counts from when the event was noticed here. A trial without a signal is
            // pending only for its server restart, so signal 0 selects that.
            std::this_thread::sleep_for(trial.delay);
            if (trial.signal != 0) {
                child.signal(trial.signal);
            } else {
                rig.restartServer();
            }
        } else if (!pending) {
            // While an event is pending, momentCame waits up to 10 ms itself; afterwards the loop
            // needs this pause to keep from spinning.
            std::this_thread::sleep_for(10ms);
        }
    }
    return true;
}

/// Whether the lines of standard error led by the device speak of Rescue mode.
bool advisesRescue(const std::string& err, const std::string& device) {
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        // The colon and blank belong to the match: without them, advice for /dev/pts/12 would also
        // count for /dev/pts/1.
        if (line.starts_with(device + ": ") && line.find("--rescue") != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string differs(const char* what, int value, int expected) {
    return std::string(what) + " " + std::to_string(value) + ", not " + std::to_string(expected);
}

/// What is wrong with a device's record, or empty when nothing is.
std::string wrongInRecord(const Ending& expected, const Json& record) {
    // Reading outcomes[0] below needs at least one allowed outcome; wrongIn has dealt with the
    // empty list before. Missing fields read as "", -1 or 0, so an absent exit code is a mismatch
    // as well.
    const std::string outcome = record.value("outcome", "");
    if (std::find(expected.outcomes.begin(), expected.outcomes.end(), outcome) ==
        expected.outcomes.end()) {
        return "outcome " + quoted(outcome) + ", not " + quoted(expected.outcomes[0]);
    }
    if (record.value("exit_code", -1) != expected.exitCode) {
        return differs("record's exit code", record.value("exit_code", -1), expected.exitCode);
    }
    if (record.contains("sent_sha256") != expected.wholeImage) {
        return expected.wholeImage ? "no sent_sha256" : "sent_sha256 without the whole image";
    }
    // An expected block of 0 or reply of -1 leaves that field unchecked. A NAK drawn for block 3
    // asks for failed_block 3 and reply 21.
    if (expected.failedBlock > 0 && record.value("failed_block", 0) != expected.failedBlock) {
        return differs("failed block", record.value("failed_block", 0), expected.failedBlock);
    }
    if (expected.reply >= 0 && record.value("reply", -1) != expected.reply) {
        return differs("reply", record.value("reply", -1), expected.reply);
    }
    return "";
}

/// What is wrong with what the Doser received, or empty when nothing is.
std::string wrongOnDevice(const Ending& expected, const sim::PtyDoser& doser,
                          const std::string& sent) {
    // A whole image must have arrived exactly once and equal sent, filler included. For other
    // endings, blocks may have arrived, but no upload may have been completed.
    const std::vector<std::string> uploads = doser.uploads();
    if (expected.wholeImage && (uploads.size() != 1 || uploads[0] != sent)) {
        return "the device holds " + std::to_string(uploads.size()) +
               " upload(s), not the image byte for byte";
    }
    if (!expected.wholeImage && !uploads.empty()) {
        return "the device holds an upload ended with EOT";
    }
    return "";
}

/// What is wrong with one device's ending, or empty when nothing is. doser: none behind a
/// flooding server.
std::string wrongIn(const Ending& expected, const std::vector<Json>& records,
                    const std::string& err, const std::string& device, const sim::PtyDoser* doser,
                    const std::string& sent) {
    // For a refused image, the absence of a record is all that is checked per device; the exit
    // code is left to wrongEnd.
    if (expected.outcomes.empty()) {
        return records.empty() ? "" : "a record although none was due: " + records[0].dump();
    }
    if (records.size() != 1) {
        return std::to_string(records.size()) + " records, not one";
    }
    if (std::string wrong = wrongInRecord(expected, records[0]); !wrong.empty()) {
        return wrong;
    }
    // Advice::None is a demand too: a --rescue line for this device is then wrong. Only Either
    // accepts both.
    if (expected.advice != Advice::Either &&
        advisesRescue(err, device) != (expected.advice == Advice::Rescue)) {
        return expected.advice == Advice::Rescue ? "no Rescue advice" : "Rescue advice";
    }
    return doser != nullptr ? wrongOnDevice(expected, *doser, sent) : "";
}

/// What is wrong with how the program ended, or empty when nothing is: several devices end
/// with the highest code among the endings they met.
std::string wrongEnd(const std::vector<const Ending*>& met, bool inTime,
                     const ChildProcess::Result& result) {
    // Devices ending with 0, 1 and 3 make 3 the due code. The time limit is tested first, because
    // the exit code of a program killed here says nothing about its own ending.
    int dueCode = 0;
    for (const Ending* ending : met) {
        dueCode = std::max(dueCode, ending->exitCode);
    }
    if (!inTime) {
        return "still running after " + std::to_string(kRunLimit.count()) + " s";
    }
    if (result.exitCode != dueCode) {
        return "the program " + result.ending() + ", not with code " + std::to_string(dueCode) +
               "; it said: " + result.err.substr(0, 400);
    }
    return "";
}

} // namespace

namespace {

/// Each device's ending as the program reported it, against the endings its fault allows.
struct DeviceJudgement {
    // Points into the Trial, which must outlive the judgement.
    const Ending* met; ///< the ending it met, or the fault's first when it met none
    std::string wrong; ///< why it met none
};

DeviceJudgement judgeDevice(const Device& device, const std::vector<Json>& records,
                            const std::string& err, const std::string& port,
                            const sim::PtyDoser* doser, const std::string& sent) {
    DeviceJudgement judgement{&device.ending,
                              wrongIn(device.ending, records, err, port, doser, sent)};
    // The alternatives are tried only while nothing has fitted, and the first that fits is the one
    // met. This matters beyond this device: a signal in the reply wait may end in code 1 or 130,
    // and wrongEnd expects the code of the ending actually met. If none fits, the reason given is
    // the one against the main ending.
    for (const Ending& other : device.otherwise) {
        if (!judgement.wrong.empty() && wrongIn(other, records, err, port, doser, sent).empty()) {
            judgement = {&other, ""};
        }
    }
    if (!judgement.wrong.empty()) {
        judgement.wrong = "device " + port + ": " + judgement.wrong;
    }
    return judgement;
}

} // namespace

// image must be trial.imageBytes long, since the faults' block numbers were drawn for that size.
// figures is overwritten with what was sampled of this run.
std::vector<Verdict> runTrial(const Trial& trial, const std::string& image,
                              const Surroundings& surroundings, Figures& figures) {
    const std::string imagePath = surroundings.folder + "/image.bin";
    const std::string logPath = surroundings.folder + "/records.jsonl";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the program starts. The old log is removed because its records would be judged as this
    // run's.
    std::ofstream(imagePath, std::ios::binary | std::ios::trunc) << image;
    std::filesystem::remove(logPath);

    // Declared before the child, so the Dosers and the server outlast it.
    Rig rig(trial);
    if (trial.restart == Restart::BeforeUpload) {
        rig.restartServer();
    }
    std::unique_lock starting(startLock());
    ChildProcess child(commandLine(trial, surroundings, imagePath, logPath, rig.ports));
    // Released before the events are played: restartServer takes the same mutex in this thread and
    // would otherwise wait for itself.
    starting.unlock();
    const pid_t pid = child.pid();
    surroundings.watch.watch(pid, surroundings.cli);
    const bool inTime = actUntilEnded(trial, rig, child);
    // The ended program is not reaped until the wait below, so its pid cannot be given to another
    // process before the watch has let go of it.
    figures = surroundings.watch.forget(pid);
    const ChildProcess::Result result = child.wait();

    const std::multimap<std::string, Json> records = recordsByDevice(logPath);
    std::vector<DeviceJudgement> judgements;
    std::vector<const Ending*> met;
    for (std::size_t i = 0; i < trial.devices.size(); ++i) {
        judgements.push_back(judgeDevice(
            trial.devices[i], recordsOf(records, rig.ports[i]), result.err, rig.ports[i],
            rig.dosers.empty() ? nullptr : rig.dosers[i].get(), sentBytes(image)));
        met.push_back(judgements.back().met);
    }
    const std::string runWrong = wrongEnd(met, inTime, result);
    std::vector<Verdict> verdicts;
    for (const DeviceJudgement& judgement : judgements) {
        std::string wrong = judgement.wrong;
        // A wrong end of the program cannot be laid to one device, so it makes the verdicts of all
        // of them wrong, put before a device's own reason.
        if (!runWrong.empty()) {
            wrong = wrong.empty() ? runWrong : runWrong + "; " + wrong;
        }
        verdicts.push_back({trial.fault, wrong.empty(), wrong});
    }
    return verdicts;
}

} // namespace soak
