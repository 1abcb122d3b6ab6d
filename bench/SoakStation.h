#pragma once

// The station part of the soak: one zelmflash-cli station watching a folder of its own, into
// which plug cycles put entries (links to simulated Dosers, bouncing links, a link to something
// that is no terminal) and change the metadata of connected ones.
#include "SoakRun.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

namespace sim {
class PtyDoser;
}

namespace soak {

class Station {
public:
    /// Starts the station on the image; waitUntilWatching() before the first plug.
    Station(const Surroundings& surroundings, std::string image);
    void waitUntilWatching();
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    /// Plays one plug cycle to its end (the entry gone again); from any thread.
    void plug(const PlugCycle& cycle, std::size_t index);
    /// Stops the station as an operator ends a shift, then judges every cycle by the records
    /// it wrote, and its tally and exit code. figures: what it held over its whole life;
    /// betweenCycles: what it held each time a cycle ended, the first and last comparable.
    std::vector<Verdict> finish(Figures& figures, Figures& betweenCycles);

    pid_t pid() const;

private:
    struct Played {
        PlugCycle cycle;
        std::string path;
        bool heardBytes = false;
        std::vector<std::string> uploads; ///< what the Doser received whole
        std::string wrongAlready;         ///< what went wrong while it was plugged in
        /// Which of the connections under its name this was, and how many there were.
        std::size_t connection = 0;
        std::size_t connections = 1;
    };

    /// connection: how many Dosers were plugged in under this name before.
    Played plugDoser(const PlugCycle& cycle, const std::string& path, std::size_t connection = 0);
    Played bounce(const PlugCycle& cycle, const std::string& path);
    Played noTerminal(const PlugCycle& cycle, const std::string& path);
    /// Waits until the log holds count records of path; whether they came.
    bool waitForRecords(const std::string& path, std::size_t count);
    std::string wrongIn(const Played& played, const std::vector<nlohmann::json>& records) const;
    Verdict judgeTally(const ChildProcess::Result& result,
                       const std::multimap<std::string, nlohmann::json>& records) const;

    Surroundings surroundings_;
    std::string image_;
    std::string folder_; ///< watched, ends in '/'
    std::string logPath_;
    std::string outPath_;
    std::FILE* out_ = nullptr;
    std::FILE* err_ = nullptr;
    std::unique_ptr<ChildProcess> station_;
    std::mutex mutex_;
    std::vector<Played> played_; // guarded by mutex_
    Figures betweenCycles_;      // guarded by mutex_
};

} // namespace soak
