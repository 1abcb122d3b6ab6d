#pragma once

// zelmflash-cli as its own process uploading to simulated Dosers at 19200 baud, locally or
// behind Debian's ser2net, with the block period measured on each device's clock: what
// bench_ser2net and bench_fast_transfer share.
#include "sim/PtyDoser.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace bench {

inline constexpr int kLineBaud = 19200;

/// A Doser at 19200 baud that notes when it acknowledges each block, answering replyAfter after
/// a block's last byte.
class TimedDoser {
public:
    explicit TimedDoser(std::chrono::milliseconds replyAfter = {});
    const std::string& path() const { return doser_->path(); }
    bool delivered(const std::string& image) const;
    /// Milliseconds from one acknowledged block to the next, on average.
    double blockPeriodMs() const;

private:
    mutable std::mutex mutex_;
    std::vector<sim::Time> acks_;
    std::unique_ptr<sim::PtyDoser> doser_; // last: its thread ends before the rest goes
};

struct UploadFigures {
    double periodMs = 0; ///< the mean of the devices' block periods
    bool delivered = false;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long peakMemoryKiB = 0;
    int exitCode = 0;
};

enum class Way { Local, Raw, Rfc2217, RawWithChardelay };

/// One run of zelmflash-cli upload IMAGE --quiet with options to count fresh Dosers reached the
/// given way, each answering replyAfter after a block.
UploadFigures uploadToDosers(Way way, std::size_t count, const std::string& imagePath,
                             const std::string& image, const std::vector<std::string>& options = {},
                             std::chrono::milliseconds replyAfter = {});

/// The image the benchmarks send, written to a file of the temporary folder named for name.
std::string writeBenchImage(std::size_t bytes, const std::string& name, std::string& image);

/// "load average 1.23 on 15 processors", or an empty text where the system does not say.
std::string loadAverageText();

} // namespace bench
