// Key scripts for tests and the headless driver: blank-separated key names
// (Enter, F3, alt-X, ctrl-Home, ...), single printable characters, and
// double-quoted text typed character by character.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace kelp {

// The keystroke of one key name or printable character.
std::optional<Keystroke> keyByName(std::string_view name);
// The keystrokes of a typed character (its PC scan code with it).
Keystroke keyForChar(unsigned char c);
// A whole script; nothing when a token is not a key (error names it).
std::optional<std::vector<Keystroke>> parseKeyScript(std::string_view script, std::string* error = nullptr);

}  // namespace kelp
