// The viewer: wait for a keystroke, turn it into a command through the key
// table, run the handler registered under the command, and again.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "core/command.h"
#include "core/lineno.h"
#include "platform/keys.h"

namespace kelp {

class Kelp;

class Viewer {
 public:
  static constexpr int KeyIndexes = 0x105;

  explicit Viewer(Kelp& k);

  // The key index of a keystroke: its character code, or 0x80 and the scan
  // code for an extended key; -1 when it has no entry.
  static constexpr int keyIndex(Keystroke k) {
    if (!isExtended(k)) return charCode(k);
    const int index = 0x80 + scanCode(k);
    return index < KeyIndexes ? index : -1;
  }
  static const std::array<Command, KeyIndexes>& keyTable();
  // The command a keystroke runs (Unassigned for a key with none).
  static Command commandFor(Keystroke k);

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
  void colourKey(Command command);
  void leaveViewer();
  // alt-G: an interactive command interpreter, then the same place again.
  void shellEscape();
  void fileMenu();
  // Line-building settings: each resets the file state and redisplays.
  void sevenSetting();
  void eightSetting();
  void starSetting();
  void toggleJunk();
  void toggleTabs();
  void toggleTextMode();
  void toggleColours();
  void tabInterval();
  void toggleWrap();
  void toggleSharing();
  void togglePreloading();

 private:
  void bind(Command c, std::function<void()> f) { commands_[commandNumber(c)] = std::move(f); }
  void settingChanged();
  // The last line of the window that shows file text (alt-B marks it).
  LineNo lastLineShown() const;
  Kelp& k_;
  std::array<std::function<void()>, CommandCount> commands_{};
};

}  // namespace kelp
