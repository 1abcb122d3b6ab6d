#pragma once

#include <string>

/// A regular file of the system whose read fails part-way (with EINVAL), or empty where the
/// system has none; tests of a failing read skip without one. Per system:
/// UnreadableFileLinux.cpp, UnreadableFileOther.cpp.
std::string unreadableRegularFile();
