/*
 * Picks the fixed command line for a channel and reference point, then writes it to the port while
 * holding the upload lock.
 */
#include "calibration/Calibration.h"

#include "serial/Port.h"
#include "waits/Waits.h"

namespace calibration {

std::string_view commandLine(Channel channel, ReferencePoint point) {
    static constexpr std::string_view kLines[2][2] = {{"#150\r", "#151\r"}, {"#152\r", "#153\r"}};
    return kLines[channel == Channel::One ? 0 : 1][point == ReferencePoint::pH7 ? 0 : 1];
}

void sendCalibration(serial::Port& port, waits::Waits& waits, Channel channel,
                     ReferencePoint point) {
    const serial::UploadLock claimed(port); // refused while an upload holds the device
    port.renewIfEnded();
    port.WriteAnsiString(commandLine(channel, point));
    // A wait of zero skips the confirmation; otherwise the delay must pass before
    // confirmDelivery() is asked.
    if (const std::uint32_t deliveryMs = port.deliveryWaitMs(); deliveryMs > 0) {
        waits.Delay(deliveryMs);
        port.confirmDelivery();
    }
}

} // namespace calibration
