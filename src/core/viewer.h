// The viewer: wait for a keystroke, turn it into a command number through the
// key table, run the command, and again.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "platform/keyboard.h"

namespace kelp {

class Kelp;

class Viewer {
 public:
  static constexpr int Commands = 77;
  static constexpr int KeyIndexes = 0x105;

  explicit Viewer(Kelp& k);

  // The key index of a keystroke, or -1 when it has no entry.
  static int keyIndex(Keystroke k);
  static const std::array<uint8_t, KeyIndexes>& keyTable();
  // The command number a keystroke runs (0 for an unassigned key).
  static uint8_t commandFor(Keystroke k);

  // The loop from "prompt and wait" on; never returns.
  [[noreturn]] void run();
  void dispatch(Keystroke k);
  // The key read of the loop: a waiting key, or the next one.
  Keystroke readCommandKey();

  // Commands that belong to no other subsystem.
  void unassigned();
  void scrollRight();
  void scrollLeft();
  void scrollFullLeft();
  void scrollFullRight();
  void colourKey(int command);
  void leaveViewer();
  void fileMenu();
  // Line-building settings: each resets the file state and redisplays.
  void sevenSetting();
  void eightSetting();
  void starSetting();
  void toggleJunk();
  void toggleTabs();
  void tabInterval();
  void toggleWrap();
  void toggleSharing();
  void togglePreloading();

 private:
  void bind(int command, std::function<void()> f) { commands_[static_cast<size_t>(command)] = std::move(f); }
  void settingChanged();
  Kelp& k_;
  std::array<std::function<void()>, Commands> commands_{};
};

}  // namespace kelp
