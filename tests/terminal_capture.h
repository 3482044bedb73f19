// A host terminal whose output is captured; take() returns what was sent
// since the last call.
#pragma once
#include <string>
#include <string_view>

#include "platform/host_terminal.h"

namespace kelp::test {

struct Capture {
  std::string sent;
  HostTerminal term{[this](std::string_view b) { sent += b; }};
  std::string take() {
    std::string s;
    s.swap(sent);
    return s;
  }
};

}  // namespace kelp::test
