// The one command-line text the program reads, formed from the host's
// arguments.
#pragma once
#include <string>
#include <vector>

namespace kelp {

// The arguments after the program name, joined by single blanks. An argument
// that names an existing file or directory, or whose part before its last "/"
// is an existing directory, is a host path: its "/" become "\" so that they
// are not taken for switches ("/etc/passwd", "src/*.cpp"). Anything else
// ("/W", "a.txt/h", "/Tfoo/bar") is passed as given. An argument with blanks
// that is not a switch is put in double quotes, so that "my file.txt" stays
// one specification.
std::string formCommandLineText(const std::vector<std::string>& args);

}  // namespace kelp
