// The host's side of copying the program's own executable: finding it on
// PATH, and giving the copy its permissions.
#pragma once
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace kelp {

// The first directory of pathValue (":"-separated; an empty entry is the
// current directory) holding an executable file of that name, joined to it;
// the bare name when there is none.
std::string searchPath(const std::string& name, const std::string& pathValue);

// Whether the handle is a regular file (not a device, FIFO or socket).
bool isRegularFile(const Files& files, int handle);
// Give a regular file the permission bits of model, less the umask.
uint16_t copyPermissions(const Files& files, int handle, const std::string& model);

}  // namespace kelp
