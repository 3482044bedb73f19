#include "output/copy_file.h"

#include "core/kelp.h"

namespace kelp {

// Copy to file is not built yet.
void CopyFile::copyToFile(bool) { k_.viewer.unassigned(); }
bool CopyFile::writeLine(const uint8_t*, uint16_t) { return true; }

}  // namespace kelp
