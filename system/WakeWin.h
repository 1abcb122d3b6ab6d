#pragma once

// Windows only (WakeWin.cpp): a waitable timer that rings to the tenth of a millisecond, which
// the sleeps and the window's wake alarm share. Windows rounds Sleep() and plain timers to the
// system's tick of 15.6 ms unless a program changes that tick for everyone.

#include <cstdint>
#include <windows.h>

namespace sys {

/// A high-resolution waitable timer (Windows 10 1803 and later), else a plain one; null when
/// the system gives none. The caller closes it.
HANDLE makePreciseTimer();

/// Sets timer to ring once, remainingNs from now (at once when not positive); false when the
/// system refuses.
bool ringIn(HANDLE timer, std::int64_t remainingNs);

} // namespace sys
