#pragma once

// What every program makes sure of before it opens a file: that standard input, output and
// error are open. A program started with one of them closed (`>&-`, a service manager, a
// parent that closed it) would otherwise hand that number to the next file it opens, and then
// write its text for people into that file: a record log, a trace, the settings file. Per system:
// StandardStreamsPosix.cpp, StandardStreamsWin.cpp.

namespace streams {

/// Opens the null device on each of the descriptors 0, 1 and 2 that is closed, so that they
/// stay taken for the whole run; what is written to a closed stream is then dropped, as the
/// caller asked by closing it. Call first thing in main, before anything opens a file.
void keepStandardDescriptorsTaken();

} // namespace streams
