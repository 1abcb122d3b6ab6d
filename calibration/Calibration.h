#pragma once

#include <string_view>

namespace serial {
class Port;
}
namespace waits {
class Waits;
}

namespace calibration {

enum class Channel { One, Two };
enum class ReferencePoint { pH7, pH9 };

/// The device command line that calibrates a probe channel at a reference point:
/// "#150" (channel 1, pH 7) to "#153" (channel 2, pH 9), each followed by CR.
std::string_view commandLine(Channel channel, ReferencePoint point);

/// Writes the command line in one write and returns; the device's answer is not read. Holds
/// the port's upload lock meanwhile, so it is refused (EComError) while an upload runs on the
/// device. A connection to a serial server that has ended is made again first, and the write
/// counts only once the connection has outlived it (waits' Delay, for a few of its round
/// trips): the device never answers this line, so a lost one would otherwise go unnoticed.
void sendCalibration(serial::Port& port, waits::Waits& waits, Channel channel,
                     ReferencePoint point);

} // namespace calibration
