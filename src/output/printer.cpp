#include "output/printer.h"

#include "core/kelp.h"

namespace kelp {

// Printing is not built yet: echo stays off.
void Printer::toggle() { k_.viewer.unassigned(); }
void Printer::printFile() { k_.viewer.unassigned(); }
void Printer::closeDevice() { k_.viewer.unassigned(); }
void Printer::echoLine(const uint8_t*, uint16_t) {}
void Printer::outputMarkedRange() {}
bool Printer::open() { return false; }
void Printer::close() {}

}  // namespace kelp
