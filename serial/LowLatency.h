#pragma once

#include <cstdint>

namespace serial {

/// Asks the driver of the serial device open as handle (a file descriptor on POSIX) to pass
/// each received byte on at once instead of gathering more first: the drivers of USB-serial
/// adapters otherwise hold a byte up to 16 ms, a tenth of a block's time. True when the driver
/// took the request; a pseudo-terminal, a driver that has no such setting, or a system without
/// one gives false, and the device works as before. Per system: LowLatencyLinux.cpp
/// (TIOCSSERIAL), LowLatencyOther.cpp.
bool askLowLatency(std::intptr_t handle);

} // namespace serial
