#pragma once

// How an upload ended, in a word or two, for the benchmarks that run the engine themselves.
#include "firmware/FirmwareUpload.h"

namespace bench {

inline const char* endName(firmware::UploadEnd end) {
    switch (end) {
    case firmware::UploadEnd::NothingLoaded:
        return "nothing loaded";
    case firmware::UploadEnd::NoGo:
        return "no go";
    case firmware::UploadEnd::Success:
        return "success";
    case firmware::UploadEnd::Failure:
        return "failure";
    case firmware::UploadEnd::WakeTimedOut:
        return "wake timed out";
    case firmware::UploadEnd::PortFailed:
        return "port failed";
    case firmware::UploadEnd::Stopped:
        return "stopped";
    }
    return "?";
}

} // namespace bench
