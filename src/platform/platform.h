// The services the program runs on, handed to it as one bundle.
#pragma once
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "platform/terminal_events.h"

namespace kelp {

struct Platform {
  Console& console;
  Keyboard& keyboard;
  Mouse& mouse;
  Files& files;
  System& system;
  TerminalEvents& events;
};

}  // namespace kelp
