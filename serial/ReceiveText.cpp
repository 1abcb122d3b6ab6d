/*
 * Hands one read of a port to the bounded receive text.
 */
#include "serial/ReceiveText.h"

#include "serial/Port.h"

namespace serial {

void receiveInto(Port& port, ReceiveText& rx) {
    rx.append(port.ReadAnsiString());
}

} // namespace serial
