// The command line's switches.
#pragma once
#include <optional>
#include <string>

#include "core/options.h"
#include "core/run_state.h"

namespace kelp {

struct SwitchResult {
  bool help = false;           // "/?": write the usage text and end
  bool tallMode = false;       // "/4"
  std::optional<std::string> searchText;  // "/F" or "/T"
  bool anyCase = false;        // "/F"
};

// Scan the command-line text (which ends in a CR): every "/" becomes a CR so
// that a specification ends where a switch begins, and each switch is
// applied. The scan ends at the end or at "/F", "/T" or "/?".
SwitchResult scanSwitches(std::string& text, OptionBlock& opt, RunState& rs);

// The next specification of the scanned text from pos on (pos is moved past
// it): a word of characters above the blank, or a quoted name; nothing at
// a CR (where the switches begin) or at the end.
std::optional<std::string> nextSpecification(const std::string& text, size_t& pos);

}  // namespace kelp
