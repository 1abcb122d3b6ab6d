#include "ProcessSample.h"

// This system tells nothing of another process while it runs; the soak then prints no figures.

namespace bench {

std::optional<unsigned long long> processStart(pid_t) {
    return std::nullopt;
}

std::optional<ProcessSample> sampleProcess(pid_t) {
    return std::nullopt;
}

} // namespace bench
