#pragma once

#include <chrono>
#include <cstddef>
#include <string>

/// Waits until at least count bytes wait in the input queue of the terminal at path, for whoever
/// reads it next, at most timeout; returns whether they did. What a device writes to the master
/// of a pseudo-terminal reaches that queue a moment after the write has returned, so a test that
/// needs the bytes there (to see them discarded, or kept) waits for them.
bool waitForTerminalInput(const std::string& path, std::size_t count,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5));
