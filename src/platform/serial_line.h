// The serial port's line settings on the host: termios and the modem lines.
#pragma once
#include <cstdint>

#include "platform/files.h"

namespace kelp {

// Set an open port to 1,200 bit/s, 8 data bits, no parity, 1 stop bit, no
// XON/XOFF and no RTS/CTS, ignoring carrier, with reads that return at once
// with what is there, and raise DTR. A port another program holds locked
// (flock) is in use; a file that is not a terminal is not a port.
uint16_t setUpSerialLine(const Files& files, int handle);

}  // namespace kelp
