/*
 * Runs the command-line uploader as a child process against simulated Dosers on pseudo-terminals
 * and gathers what each run cost. uploadToDosers creates the devices, chooses the port names the
 * uploader is given (the devices' own paths, or ports of a ser2net server in front of them) and
 * passes both to upload. Each TimedDoser notes the time of every block it accepts; upload reads
 * those notes once the child has ended.
 */
#include "CliUploads.h"

#include "BenchSupport.h"
#include "ChildProcess.h"
#include "Ser2net.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace bench {

// The event callback captures this, so the object must stay at its address; uploadToDosers
// therefore holds it by unique_ptr.
TimedDoser::TimedDoser(std::chrono::milliseconds replyAfter) {
    sim::Options options;
    options.baud = kLineBaud;
    options.faults.replyAfter = replyAfter;
    options.onEvent = [this](const sim::Event& event) {
        if (event.kind == sim::EventKind::BlockAccepted) {
            const std::lock_guard lock(mutex_);
            acks_.push_back(event.at);
        }
    };
    doser_ = std::make_unique<sim::PtyDoser>(options);
}

// Demands exactly one upload, so a repeated one counts as failure. Compares only the beginning,
// since the received data may be longer than the image.
bool TimedDoser::delivered(const std::string& image) const {
    const std::vector<std::string> uploads = doser_->uploads();
    return uploads.size() == 1 && uploads[0].starts_with(image);
}

// The mean gap between accepted blocks: n times enclose n - 1 gaps, so blocks at 0, 130 and 250 ms
// give 250 / 2 = 125. Fewer than two blocks enclose no gap and give 0.
double TimedDoser::blockPeriodMs() const {
    const std::lock_guard lock(mutex_);
    if (acks_.size() < 2) {
        return 0;
    }
    return std::chrono::duration<double, std::milli>(acks_.back() - acks_.front()).count() /
           static_cast<double>(acks_.size() - 1);
}

namespace {

UploadFigures upload(const std::vector<std::unique_ptr<TimedDoser>>& dosers,
                     const std::vector<std::string>& ports, const std::string& imagePath,
                     const std::string& image, const std::vector<std::string>& options) {
    std::vector<std::string> args = {ZELMFLASH_CLI, "upload", imagePath, "--quiet"};
    args.insert(args.end(), options.begin(), options.end());
    for (const std::string& port : ports) {
        args.insert(args.end(), {"-p", port});
    }
    const double start = wallSeconds();
    const ChildProcess::Result result = runProcess(args);
    UploadFigures figures{0,
                          result.exitCode == 0,
                          wallSeconds() - start,
                          result.cpuSeconds,
                          result.peakMemoryKiB,
                          result.exitCode.value_or(-1)};
    for (const auto& doser : dosers) {
        // Adds up to the mean over the devices: periods of 120 and 130 ms give 60 + 65 = 125. A
        // device without a period adds 0 and lowers the mean.
        figures.periodMs += doser->blockPeriodMs() / static_cast<double>(dosers.size());
        figures.delivered = figures.delivered && doser->delivered(image);
    }
    return figures;
}

} // namespace

UploadFigures uploadToDosers(Way way, std::size_t count, const std::string& imagePath,
                             const std::string& image, const std::vector<std::string>& options,
                             std::chrono::milliseconds replyAfter) {
    std::vector<std::unique_ptr<TimedDoser>> dosers;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < count; ++i) {
        dosers.push_back(std::make_unique<TimedDoser>(replyAfter));
        paths.push_back(dosers.back()->path());
    }
    if (way == Way::Local) {
        return upload(dosers, paths, imagePath, image, options);
    }
    // Declared after dosers, so it is destroyed before the pseudo-terminals it serves.
    const Ser2net server(paths, way == Way::RawWithChardelay);
    std::vector<std::string> ports;
    for (std::size_t i = 0; i < count; ++i) {
        ports.push_back(way == Way::Rfc2217 ? server.rfc2217Port(i) : server.rawPort(i));
    }
    return upload(dosers, ports, imagePath, image, options);
}

std::string writeBenchImage(std::size_t bytes, const std::string& name, std::string& image) {
    image.assign(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) {
        // The cast keeps the low eight bits: i = 36 gives 255, i = 37 gives 262, stored as 6. The
        // pattern repeats every 256 bytes.
        image[i] = static_cast<char>(i * 7 + 3);
    }
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    // The temporary stream closes at the end of this statement, so the data is written out before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << image;
    return path;
}

std::string loadAverageText() {
    double load[1] = {0};
    if (::getloadavg(load, 1) != 1) {
        return {};
    }
    char text[64];
    std::snprintf(text, sizeof text, "load average %.2f on %u processors", load[0],
                  std::thread::hardware_concurrency());
    return text;
}

} // namespace bench
