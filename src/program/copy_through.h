// Standard output that is not a terminal (a pipe, a file, /dev/null): the
// input is copied there unchanged, as cat does, instead of being shown.
#pragma once
#include <string>

#include "platform/files.h"
#include "platform/system.h"

namespace kelp {

// The command-line text's specifications one after another, each pattern
// giving the files it matches as the roster finds them; standard input when
// no specification is named or "/S" asks for it. "/?" writes the usage text
// instead. A name that cannot be opened or read is named on standard error
// and the rest is copied all the same. The exit status: 0, or 1 after such a
// name or when standard output took not every byte.
int copyThrough(Files& files, System& system, std::string commandLine);

// The usage text as a pipe's reader expects it: LF-ended, from the program's
// name on.
std::string usageLines();

}  // namespace kelp
