#pragma once

#include <string>
#include <vector>

namespace cli {

struct UploadOptions {
    std::string image;
    /// Empty: the device stored in the settings file.
    std::vector<std::string> ports;
    bool rescue = false;
    /// Each block's answer is taken as it arrives instead of after the prescribed wait.
    bool fast = false;
    /// 0: the boot loader is woken without limit. A minute outlasts any reset switch pressed by
    /// someone at the device, and ends a run whose device will never answer.
    double wakeTimeoutSeconds = 60;
    /// Empty: no trace.
    std::string trace;
    bool quiet = false;
    /// JSON Lines on standard output, the human lines on standard error.
    bool json = false;
    /// Empty: no record log; else each device's final record is appended to this file.
    std::string log;
    /// Empty: any image; else the SHA-256 the image must have (hex digits, either case).
    std::string expectSha256;
    /// Empty: a record file's image begins at address 0; else where it begins (0x... or decimal).
    std::string base;
    /// Send the file's bytes unchanged, whatever they look like.
    bool raw = false;
};

/// A production line: every Doser that appears on a watched pattern gets the image once.
struct StationOptions {
    std::string image;
    /// Device paths with wildcards in their last part ("/dev/ttyUSB*"), or usb:VID:PID[:SERIAL].
    std::vector<std::string> patterns;
    /// 0: no limit; else the watch ends after this many devices were updated.
    int count = 0;
    bool rescue = false;
    bool fast = false;
    double wakeTimeoutSeconds = 60;
    bool quiet = false;
    bool json = false;
    std::string log;
    std::string expectSha256;
    std::string base;
    bool raw = false;
};

struct PortsOptions {
    bool json = false;
    /// Wait until a serial device appears, and list only it.
    bool wait = false;
};

struct CalibrateOptions {
    /// Empty: the device stored in the settings file.
    std::string port;
    int channel = 1;
    int ph = 7;
    bool json = false;
};

/// Each command returns the program's exit code (ExitCode).
int listPorts(const PortsOptions& options);
int upload(const UploadOptions& options);
int calibrate(const CalibrateOptions& options);
/// Watches until Ctrl-C or --count: every device gets one upload per connection.
int station(const StationOptions& options);

/// Flushes standard output and says on standard error when it could not be written. A command
/// that only prints then fails (kOutputFailed); one that reached devices keeps code, since
/// their outcome is what a script needs to know.
int checkStandardOutput(int code, bool devicesTouched);

} // namespace cli
