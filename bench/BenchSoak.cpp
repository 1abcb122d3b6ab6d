// A soak of zelmflash-cli: uploads to simulated Dosers, each with a fault drawn at random from a
// seed it prints (every fault of the simulator, Rescue mode, signals at random stages, ser2net
// raw and Telnet with restarts, a flooding server, several Dosers at once), and, beside them,
// plug cycles of one station (Dosers, refusing Dosers, entries whose metadata changes, bouncing
// entries, entries that are no terminal). Every ending is judged against the table of what each
// fault must give (SoakFaults.cpp), every success byte for byte against what the Doser received;
// the memory, descriptors and threads of the uploader and the station are sampled all along.
// Prints a table by fault and the figures; exits 1 on any wrong ending.
#include "BenchSupport.h"
#include "SoakStation.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

namespace {

using namespace soak;

struct Settings {
    std::uint64_t seed = std::random_device()();
    std::size_t uploads = 300;
    std::size_t plugCycles = 100;
    std::size_t parallel = 8;
    std::optional<std::size_t> trial; ///< replays that one run alone
};

/// The draws of run index of a seed (kind tells uploads from plug cycles), the same in every run.
Random randomFor(std::uint64_t seed, std::size_t index, std::uint32_t kind) {
    std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                           static_cast<std::uint32_t>(index), kind};
    return Random(sequence);
}

constexpr std::uint32_t kUploadDraws = 1;
constexpr std::uint32_t kPlugDraws = 2;

Trial drawTrial(std::uint64_t seed, std::size_t index, std::string& image) {
    Random random = randomFor(seed, index, kUploadDraws);
    const std::vector<FaultRow>& rows = uploadFaults();
    const FaultRow& row =
        rows[std::uniform_int_distribution<std::size_t>(0, rows.size() - 1)(random)];
    Trial trial = row.draw(random);
    trial.fault = row.name;
    image = randomBytes(random, trial.imageBytes);
    return trial;
}

/// The median of each figure over samples.
bench::ProcessSample medianOf(const std::vector<bench::ProcessSample>& samples) {
    const auto median = [&samples](auto field) {
        std::vector<double> values;
        for (const bench::ProcessSample& sample : samples) {
            values.push_back(static_cast<double>(sample.*field));
        }
        return bench::median(values);
    };
    bench::ProcessSample sample;
    sample.peakKiB = static_cast<long>(median(&bench::ProcessSample::peakKiB));
    sample.descriptors = static_cast<int>(median(&bench::ProcessSample::descriptors));
    sample.threads = static_cast<int>(median(&bench::ProcessSample::threads));
    return sample;
}

/// What the uploader held: each one-device upload's most in the order they ended, and the most
/// of any run.
struct UploaderFigures {
    /// First and last are the medians of this many runs at either end, so that one run that
    /// ended early or met a busy moment does not stand for the start or the end.
    static constexpr std::size_t kEnds = 20;

    std::mutex mutex;
    std::vector<bench::ProcessSample> oneDevice; // in the order the runs ended
    bench::ProcessSample mostOfAll;              // several devices at once included

    void add(const Figures& figures, bool comparable) {
        if (!figures.first) {
            return; // ended before its first sample
        }
        const std::lock_guard lock(mutex);
        Figures all;
        all.add(mostOfAll);
        all.add(figures.most);
        mostOfAll = all.most;
        if (comparable) {
            oneDevice.push_back(figures.most);
        }
    }
    std::optional<bench::ProcessSample> first() const { return end(true); }
    std::optional<bench::ProcessSample> last() const { return end(false); }
    bench::ProcessSample most() const {
        Figures figures;
        for (const bench::ProcessSample& sample : oneDevice) {
            figures.add(sample);
        }
        return figures.most;
    }

private:
    std::optional<bench::ProcessSample> end(bool first) const {
        if (oneDevice.empty()) {
            return std::nullopt;
        }
        const std::size_t n = std::min(kEnds, oneDevice.size());
        return medianOf(first ? std::vector(oneDevice.begin(), oneDevice.begin() + n)
                              : std::vector(oneDevice.end() - n, oneDevice.end()));
    }
};

/// first and last: the memory they held then (resident) or the most they had held by then.
void printFigureRows(const char* who, const std::optional<bench::ProcessSample>& first,
                     const std::optional<bench::ProcessSample>& last,
                     const bench::ProcessSample& most, bool resident) {
    if (!first || !last) {
        std::printf("| %-36s | no samples |\n", who);
        return;
    }
    const auto mib = [](long kib) { return static_cast<double>(kib) / 1024.0; };
    std::printf("| %-36s | %8.2f | %8.2f | %8.2f |\n", (std::string(who) + " memory, MiB").c_str(),
                mib(resident ? first->residentKiB : first->peakKiB),
                mib(resident ? last->residentKiB : last->peakKiB), mib(most.peakKiB));
    std::printf("| %-36s | %8d | %8d | %8d |\n", (std::string(who) + " descriptors").c_str(),
                first->descriptors, last->descriptors, most.descriptors);
    std::printf("| %-36s | %8d | %8d | %8d |\n", (std::string(who) + " threads").c_str(),
                first->threads, last->threads, most.threads);
}

class Soak {
public:
    Soak(const Settings& settings, std::string folder)
        : settings_(settings), folder_(std::move(folder)), tally_(rowNames()),
          stationImageBytes_(static_cast<std::int32_t>(stationImage().size())) {}

    int run() {
        const double started = bench::wallSeconds();
        std::unique_ptr<Station> station;
        if (settings_.plugCycles > 0 && !settings_.trial) {
            station = std::make_unique<Station>(surroundingsIn("station"), stationImage());
            station->waitUntilWatching();
        }
        std::vector<std::thread> workers;
        for (std::size_t i = 0; i < settings_.parallel; ++i) {
            workers.emplace_back([this, i] { uploadWorker(i); });
        }
        for (std::size_t i = 0; station && i < plugSlots(); ++i) {
            workers.emplace_back([this, &station] { plugWorker(*station); });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        Figures stationFigures, betweenCycles;
        if (station) {
            for (const Verdict& verdict : station->finish(stationFigures, betweenCycles)) {
                tally_.add(verdict, "seed " + std::to_string(settings_.seed) + ", plug cycles");
            }
        }
        report(bench::wallSeconds() - started, stationFigures, betweenCycles);
        return tally_.anyWrong() ? 1 : 0;
    }

private:
    static std::vector<std::string> rowNames() {
        std::vector<std::string> names;
        for (const FaultRow& row : uploadFaults()) {
            names.push_back(row.name);
        }
        return names;
    }

    /// The station's image, from the seed: 1 to 6 blocks.
    std::string stationImage() const {
        Random random = randomFor(settings_.seed, 0, kPlugDraws);
        return randomBytes(random, std::uniform_int_distribution<std::int32_t>(11, 700)(random));
    }

    /// The station's cycles mostly wait for uploads of their own: a quarter of the slots.
    std::size_t plugSlots() const { return std::max<std::size_t>(2, settings_.parallel / 4); }

    Surroundings surroundingsIn(const std::string& name) {
        const std::string folder = folder_ + "/" + name;
        std::filesystem::create_directories(folder);
        return {ZELMFLASH_CLI, folder, watch_};
    }

    /// Takes the next run until the uploads asked for have started.
    std::optional<std::size_t> nextTrial() {
        const std::lock_guard lock(mutex_);
        const std::size_t index = settings_.trial.value_or(trialsStarted_);
        if (settings_.trial ? trialsStarted_ > 0 : uploadsStarted_ >= settings_.uploads) {
            return std::nullopt;
        }
        std::string image;
        uploadsStarted_ += drawTrial(settings_.seed, index, image).devices.size();
        ++trialsStarted_;
        return index;
    }

    void uploadWorker(std::size_t worker) {
        const Surroundings surroundings = surroundingsIn("upload" + std::to_string(worker));
        while (const std::optional<std::size_t> index = nextTrial()) {
            std::string image;
            const Trial trial = drawTrial(settings_.seed, *index, image);
            const std::string replay =
                "--seed " + std::to_string(settings_.seed) + " --trial " + std::to_string(*index);
            try {
                Figures figures;
                for (const Verdict& verdict : runTrial(trial, image, surroundings, figures)) {
                    tally_.add(verdict, replay);
                }
                // The figures compared from first to last are those of one whole upload each.
                uploader_.add(figures, trial.devices.size() == 1 && trial.route == Route::Local &&
                                           trial.stage == Stage::Never &&
                                           !trial.devices[0].ending.outcomes.empty());
            } catch (const std::exception& error) {
                std::printf("set-up failed (%s): %s: %s\n", replay.c_str(), trial.fault.c_str(),
                            error.what());
                ++setUpFailures_;
            }
            progress();
        }
    }

    void plugWorker(Station& station) {
        for (;;) {
            const std::size_t cycle = cyclesStarted_++;
            if (cycle >= settings_.plugCycles) {
                return;
            }
            Random random = randomFor(settings_.seed, cycle + 1, kPlugDraws);
            try {
                station.plug(drawPlugCycle(random, stationImageBytes_), cycle);
            } catch (const std::exception& error) {
                std::printf("plug cycle %zu could not be played: %s\n", cycle, error.what());
                ++setUpFailures_;
            }
        }
    }

    /// A line at every tenth of the uploads, so that a long run's file shows how far it is.
    void progress() {
        const std::size_t done = ++trialsDone_;
        const std::size_t runs = tally_.runs();
        const std::size_t tenth = std::max<std::size_t>(1, settings_.uploads / 10);
        if (runs / tenth != reported_.exchange(runs / tenth)) {
            std::printf("... %zu runs judged (%zu program runs), plug cycles started %zu\n", runs,
                        done, std::min<std::size_t>(cyclesStarted_, settings_.plugCycles));
            std::fflush(stdout);
        }
    }

    void report(double seconds, const Figures& station, const Figures& betweenCycles) {
        std::printf("\nseed %llu: %zu uploads in %zu program runs, %zu plug cycles, %zu at once, "
                    "%.0f s\n\n",
                    static_cast<unsigned long long>(settings_.seed), uploadsStarted_,
                    trialsDone_.load(), std::min(settings_.plugCycles, cyclesStarted_.load()),
                    settings_.parallel, seconds);
        tally_.print();
        std::printf("\n| %-36s | %8s | %8s | %8s |\n|%s|---------:|---------:|---------:|\n",
                    "figure", "first", "last", "peak", std::string(38, '-').c_str());
        printFigureRows("uploader, one device", uploader_.first(), uploader_.last(),
                        uploader_.most(), false);
        std::printf("| %-36s | %8s | %8s | %8.2f |\n", "uploader, any run: memory, MiB", "", "",
                    static_cast<double>(uploader_.mostOfAll.peakKiB) / 1024.0);
        std::printf("| %-36s | %8s | %8s | %8d |\n", "uploader, any run: descriptors", "", "",
                    uploader_.mostOfAll.descriptors);
        std::printf("| %-36s | %8s | %8s | %8d |\n", "uploader, any run: threads", "", "",
                    uploader_.mostOfAll.threads);
        if (settings_.plugCycles > 0 && !settings_.trial) {
            printFigureRows("station, after a cycle", betweenCycles.first, betweenCycles.last,
                            station.most, true);
        }
        std::printf(
            "\nuploader: each run's most; first and last: the medians of the first and last %zu "
            "of %zu one-device runs without a signal; station: what it held each time a "
            "plug cycle ended, and its most\nset-up failures (not the program's): %zu\n%s\n",
            UploaderFigures::kEnds, uploader_.oneDevice.size(), setUpFailures_.load(),
            tally_.anyWrong() ? "WRONG ENDINGS: see the lines above" : "every ending right");
    }

    Settings settings_;
    std::string folder_;
    Tally tally_;
    std::int32_t stationImageBytes_;
    ProcessWatch watch_;
    UploaderFigures uploader_;
    std::mutex mutex_;
    std::size_t uploadsStarted_ = 0; // guarded by mutex_
    std::size_t trialsStarted_ = 0;  // guarded by mutex_
    std::atomic<std::size_t> trialsDone_{0};
    std::atomic<std::size_t> reported_{0};
    std::atomic<std::size_t> cyclesStarted_{0};
    std::atomic<std::size_t> setUpFailures_{0};
};

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    CLI::App app("Soaks zelmflash-cli with uploads and station plug cycles, each with a fault "
                 "drawn from the seed, and judges every ending; exits 1 on any wrong one.");
    app.add_option("--seed", settings.seed, "The seed of the draws (default: a new one, printed)");
    app.add_option("--uploads", settings.uploads, "Uploads to run, a device's upload each")
        ->capture_default_str();
    app.add_option("--plug-cycles", settings.plugCycles, "Plug cycles of the station")
        ->capture_default_str();
    app.add_option("--parallel", settings.parallel, "Program runs at once")
        ->capture_default_str()
        ->check(CLI::Range(1, 256));
    app.add_option("--trial", settings.trial,
                   "Run only this upload run of the seed, as a wrong ending names it");
    CLI11_PARSE(app, argc, argv);

    std::printf("seed %llu (open files allowed: %llu)\n",
                static_cast<unsigned long long>(settings.seed), bench::raiseOpenFileLimit());
    std::fflush(stdout);
    std::string folder =
        (std::filesystem::temp_directory_path() / "zelmflash-soak-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const int code = Soak(settings, folder).run();
    std::filesystem::remove_all(folder);
    return code;
}
