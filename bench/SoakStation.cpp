/*
 * Plays devices being plugged in and pulled out by making and removing links in a folder that one
 * station process watches, then checks what that process logged. The constructor starts the
 * process, plug() plays a cycle and keeps what happened in played_, and finish() stops the process
 * and turns the kept entries into verdicts. The log ties the halves together: plugDoser() polls it
 * while the link is up, and finish() reads it whole once the process has ended. Cycles may run on
 * several threads, so they add to played_ and betweenCycles_ under mutex_.
 */
#include "SoakStation.h"

#include "sim/PtyDoser.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace soak {

using Json = nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

/// How long a Doser's upload may take on a loaded machine before its record is given up on.
constexpr auto kRecordLimit = 120s;
/// How long a station that took a metadata change for a new connection needs to start again.
constexpr auto kReflashWindow = 1500ms;
/// How long an entry that is no terminal stays.
constexpr auto kNoTerminalStays = 400ms;

/// What chmod, chown and a udev rule re-applying a mode do to a connected device's entry: the
/// node's mode and the link's owner are set again, so both change times move.
void changeMetadata(const std::string& link, const std::string& node, bool toggle) {
    ::chmod(node.c_str(), toggle ? 0600 : 0620);
    ::lchown(link.c_str(), ::getuid(), ::getgid());
}

/// The result records of the log whose device is path, from offset on; offset moves past the
/// whole lines read.
std::vector<Json> newRecordsOf(const std::string& logPath, const std::string& path,
                               std::streamoff& offset) {
    std::vector<Json> records;
    // A log that does not exist yet gives no lines and leaves offset alone, so polling may begin
    // before the station has written anything.
    std::ifstream log(logPath, std::ios::binary);
    log.seekg(offset);
    // The dumped form has its closing quote, so ttySOAK1 does not match a line about ttySOAK10;
    // lines without it are skipped unparsed.
    const std::string key = Json(path).dump();
    // getline reaches end of file on a last line without its newline; such a half-written line is
    // dropped without moving offset, and the next call reads it again in full.
    for (std::string line; std::getline(log, line) && !log.eof();) {
        offset += static_cast<std::streamoff>(line.size()) + 1;
        if (line.find(key) == std::string::npos) {
            continue;
        }
        // With exceptions off, a line that is not JSON gives a discarded value, which is_object()
        // turns away.
        const Json record = Json::parse(line, nullptr, false);
        if (record.is_object() && record.value("device", "") == path) {
            records.push_back(record);
        }
    }
    return records;
}

/// The station's closing record on its standard output.
Json stationRecord(const std::string& outPath) {
    std::ifstream out(outPath);
    // Stays null when no such record is found, which judgeTally() reports as a missing summary; of
    // several, the last one counts.
    Json found;
    for (std::string line; std::getline(out, line);) {
        const Json record = Json::parse(line, nullptr, false);
        if (record.is_object() && record.value("type", "") == "station") {
            found = record;
        }
    }
    return found;
}

// A record without an outcome is judged by its type instead.
std::string outcomeOf(const Json& record) {
    return record.value("outcome", record.value("type", "?"));
}

} // namespace

Station::Station(const Surroundings& surroundings, std::string image)
    : surroundings_(surroundings), image_(std::move(image)),
      folder_(surroundings.folder + "/plug/"), logPath_(surroundings.folder + "/station.jsonl"),
      outPath_(surroundings.folder + "/station.out") {
    std::filesystem::create_directories(folder_);
    const std::string imagePath = surroundings.folder + "/station.bin";
    // The temporary stream closes at the end of this statement, so the image is wholly written
    // before the station is started on it.
    std::ofstream(imagePath, std::ios::binary | std::ios::trunc) << image_;
    // Records left from an earlier run would be counted by waitForRecords(), which reads from the
    // start of the log.
    std::filesystem::remove(logPath_);
    const std::lock_guard lock(startLock());
    out_ = std::fopen(outPath_.c_str(), "we");
    err_ = std::fopen((surroundings.folder + "/station.err").c_str(), "we");
    station_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{surroundings.cli, "station", imagePath, "-p", folder_ + "ttySOAK*",
                                 "--log", logPath_, "--json", "-q"},
        std::vector<std::pair<std::string, std::string>>{}, ::fileno(out_), ::fileno(err_));
    surroundings_.watch.watch(station_->pid(), surroundings.cli);
}

void Station::waitUntilWatching() {
    station_->waitUntilHandling(SIGINT);
    std::this_thread::sleep_for(300ms); // its first look at the folder
}

Station::~Station() {
    if (out_ != nullptr) {
        std::fclose(out_);
    }
    if (err_ != nullptr) {
        std::fclose(err_);
    }
}

pid_t Station::pid() const {
    return station_->pid();
}

// Each call counts from the start of the log, so count includes records of earlier connections
// under the same path; within a call, offset keeps a record from being counted twice.
bool Station::waitForRecords(const std::string& path, std::size_t count) {
    std::streamoff offset = 0;
    std::size_t found = 0;
    const Clock::time_point limit = Clock::now() + kRecordLimit;
    while (Clock::now() < limit) {
        found += newRecordsOf(logPath_, path, offset).size();
        if (found >= count) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

Station::Played Station::plugDoser(const PlugCycle& cycle, const std::string& path,
                                   std::size_t connection) {
    Played played{cycle, path, false, {}, {}};
    played.connection = connection;
    sim::Faults faults;
    faults.nakBlock = cycle.refusedBlock;
    // Held only while the pseudo-terminal is made: keeping it through the upload would make the
    // other cycles take turns.
    std::unique_lock starting(startLock());
    sim::PtyDoser doser(faults);
    starting.unlock();
    std::filesystem::create_symlink(doser.path(), path);
    const bool chmodded = cycle.plug == Plug::Chmodded;
    // The first metadata change comes once the Doser has sent a NAK, so it falls before the wait
    // for the record; the second comes after the record.
    if (chmodded && doser.waitForEvent(sim::EventKind::NakSent, kRecordLimit)) {
        changeMetadata(path, doser.path(), true);
    }
    // The first connection (0) waits for one record, a replugged one (1) for two, since the first
    // one's record is still in the log.
    if (!waitForRecords(path, connection + 1)) {
        played.wrongAlready = "no record while it was plugged in";
    } else if (chmodded) {
        // Any byte that arrives between this count and the end of the window means the station
        // opened the device again, though its link never went away.
        const std::size_t heard = doser.received().size();
        changeMetadata(path, doser.path(), false);
        std::this_thread::sleep_for(kReflashWindow);
        if (doser.received().size() != heard) {
            played.wrongAlready = "flashed again while it stayed connected";
        }
    }
    std::filesystem::remove(path);
    played.heardBytes = !doser.received().empty();
    played.uploads = doser.uploads();
    return played;
}

// Waits for no record, since the link may go before the station has noticed it; wrongIn() decides
// whether a missing one is a fault.
Station::Played Station::bounce(const PlugCycle& cycle, const std::string& path) {
    Played played{cycle, path, false, {}, {}};
    std::unique_lock starting(startLock());
    sim::PtyDoser doser;
    starting.unlock();
    std::filesystem::create_symlink(doser.path(), path);
    std::this_thread::sleep_for(std::chrono::milliseconds(cycle.bounceMs));
    std::filesystem::remove(path);
    played.heardBytes = !doser.received().empty();
    played.uploads = doser.uploads();
    return played; // the Doser goes with its entry
}

Station::Played Station::noTerminal(const PlugCycle& cycle, const std::string& path) {
    std::filesystem::create_symlink("/dev/null", path);
    std::this_thread::sleep_for(kNoTerminalStays);
    std::filesystem::remove(path);
    return {cycle, path, false, {}, {}};
}

// The index names the entry, so it must differ from cycle to cycle: finish() finds a cycle's
// records by path alone.
void Station::plug(const PlugCycle& cycle, std::size_t index) {
    const std::string path = folder_ + "ttySOAK" + std::to_string(index);
    Played played;
    switch (cycle.plug) {
    case Plug::Doser:
    case Plug::RefusingDoser:
    case Plug::Chmodded:
        played = plugDoser(cycle, path);
        break;
    case Plug::Bounce:
        played = bounce(cycle, path);
        break;
    case Plug::NoTerminal:
        played = noTerminal(cycle, path);
        break;
    // Both connections share one path, one after the other. The second is stored before the first,
    // which does no harm because finish() goes by the connection number and not by the place in
    // played_.
    case Plug::Replugged: {
        played = plugDoser(cycle, path);
        Played again = plugDoser(cycle, path, 1);
        played.connections = again.connections = 2;
        // The case's own braces release this lock before the one below is taken; mutex_ is not
        // recursive, so holding both would deadlock.
        const std::lock_guard lock(mutex_);
        played_.push_back(std::move(again));
        break;
    }
    }
    // Taken once this cycle's entry is gone, so that samples from different cycles can be
    // compared; a failed sample is left out.
    const std::optional<bench::ProcessSample> sample = bench::sampleProcess(pid());
    const std::lock_guard lock(mutex_);
    played_.push_back(std::move(played));
    if (sample) {
        betweenCycles_.add(*sample);
    }
}

// Returns an empty string when nothing is wrong. The checks run from the broadest to the finest,
// and the first that fails gives the reason.
std::string Station::wrongIn(const Played& played, const std::vector<Json>& records) const {
    if (!played.wrongAlready.empty()) {
        return played.wrongAlready;
    }
    const StationEnding ending = stationEnding(played.cycle, played.heardBytes);
    if (records.size() > 1) {
        return std::to_string(records.size()) + " records for one connection";
    }
    // Where no record is required, its absence ends the judgement here and the uploads are not
    // compared.
    if (records.empty()) {
        return ending.required ? "no record" : "";
    }
    const std::string outcome = outcomeOf(records[0]);
    if (std::find(ending.outcomes.begin(), ending.outcomes.end(), outcome) ==
        ending.outcomes.end()) {
        return "outcome \"" + outcome + "\", not \"" + ending.outcomes[0] + "\"" +
               (played.heardBytes ? "" : " (the device heard nothing)");
    }
    const std::string sent = sentBytes(image_);
    // Both numbers must match: with one whole upload due, a good and a damaged one give whole = 1
    // but two uploads, which is wrong.
    const auto whole = std::count(played.uploads.begin(), played.uploads.end(), sent);
    if (whole != ending.wholeUploads ||
        played.uploads.size() != static_cast<std::size_t>(ending.wholeUploads)) {
        return "the device received " + std::to_string(played.uploads.size()) + " upload(s), " +
               std::to_string(whole) + " of them the image byte for byte";
    }
    return "";
}

Verdict Station::judgeTally(const ChildProcess::Result& result,
                            const std::multimap<std::string, Json>& records) const {
    // Two updated devices and two failed ones with exit codes 3 and 5 make flashed 2, failed 2 and
    // a due code of 5, the highest.
    int flashed = 0, failed = 0, dueCode = 0;
    for (const auto& [device, record] : records) {
        const std::string outcome = outcomeOf(record);
        flashed += outcome == "updated" ? 1 : 0;
        if (countsAsFailed(outcome)) {
            ++failed;
            dueCode = std::max(dueCode, record.value("exit_code", 0));
        }
    }
    dueCode = failed > 0 ? dueCode : 130; // a shift ended by Ctrl-C with nothing failed
    const Json summary = stationRecord(outPath_);
    Verdict verdict{"station: tally and exit code", true, ""};
    if (result.exitCode != dueCode) {
        verdict.why =
            "the station " + result.ending() + ", not with code " + std::to_string(dueCode) + "; ";
    }
    // The -1 defaults can equal no count, so a summary lacking a field is a mismatch too.
    if (!summary.is_object() || summary.value("flashed", -1) != flashed ||
        summary.value("failed", -1) != failed) {
        verdict.why += "its summary " + (summary.is_object() ? summary.dump() : "is missing") +
                       " against the log's " + std::to_string(flashed) + " flashed, " +
                       std::to_string(failed) + " failed";
    }
    verdict.right = verdict.why.empty();
    return verdict;
}

// Call once every plug() has returned; a cycle still playing would be missing from the verdicts.
std::vector<Verdict> Station::finish(Figures& figures, Figures& betweenCycles) {
    betweenCycles = betweenCycles_;
    station_->signal(SIGINT);
    const Clock::time_point limit = Clock::now() + kRecordLimit;
    while (!hasEnded(station_->pid()) && Clock::now() < limit) {
        std::this_thread::sleep_for(20ms);
    }
    // Comes before wait(), while the process id still belongs to the station.
    figures = surroundings_.watch.forget(station_->pid());
    if (!hasEnded(station_->pid())) {
        station_->signal(SIGKILL);
    }
    const ChildProcess::Result result = station_->wait();
    std::fflush(out_);

    // Read only after the process has been collected, so no record can still be on its way.
    const std::multimap<std::string, Json> records = recordsByDevice(logPath_);
    std::vector<Verdict> verdicts;
    const std::lock_guard lock(mutex_);
    for (const Played& played : played_) {
        const std::vector<Json> own = recordsOf(records, played.path);
        std::string wrong;
        if (played.connections == 1) {
            wrong = wrongIn(played, own);
        } else if (own.size() != played.connections) {
            wrong = std::to_string(own.size()) + " records for " +
                    std::to_string(played.connections) + " connections under one name";
        } else {
            // Records come in the order written, so the connection number picks this connection's
            // own; the count was checked first, which keeps the index in range.
            wrong = wrongIn(played, {own[played.connection]});
        }
        verdicts.push_back({played.cycle.fault, wrong.empty(), played.path + ": " + wrong});
    }
    verdicts.push_back(judgeTally(result, records));
    return verdicts;
}

} // namespace soak
