// The viewer's commands by number: the key table maps a key index to one of
// these, the viewer runs the handler registered under it, and the last one
// run is kept as the last command.
#pragma once
#include <cstdint>

namespace kelp {

enum class Command : uint8_t {
  Unassigned = 0,
  Unassigned1 = 1,
  ToggleEga = 2,            // 25 rows or 43/50
  NewFile = 3,              // get new filespec
  ToggleJunk = 4,           // junk filter
  TogglePreloading = 5,
  ToggleTabs = 6,
  ToggleWindows = 7,
  ExitRestoring = 8,        // exit, restore screen
  PreviousPage = 9,
  BottomOfFile = 10,
  StatusBackground = 11,    // set 1/25 bg
  StatusForeground = 12,    // set 1/25 fg
  GoToLine = 13,            // position by line number
  SaveOptions = 14,
  NextFile = 15,
  ExitKeeping = 16,         // exit, the screen kept
  LineDown = 17,
  ExitClearing = 18,        // exit, cls
  ToggleHex = 19,
  EightSetting = 20,        // 8: all bits shown
  FindAnyCase = 21,
  FindBackground = 22,      // set FIND bg
  FindForeground = 23,      // set FIND fg
  ToggleMFlag = 24,
  ToggleKeyAhead = 25,      // type-ahead discard
  ShellEscape = 26,
  ScrollLeft = 27,
  SkipBack = 28,
  NextPage = 29,
  SkipForward = 30,
  TogglePrinter = 31,       // printer on/off, prints the marked lines
  Help = 32,
  FindAgain = 33,           // find next text
  ScrollRight = 34,
  ToggleRuler = 35,
  ScanExact = 36,           // scan for exact text
  FindPrevious = 37,        // find prev text
  ScrollFullLeft = 38,
  TextBackground = 39,      // set text bg
  TextForeground = 40,      // set text fg
  SevenSetting = 41,        // 7: high bits stripped
  ToggleSharing = 42,
  StarSetting = 43,         // *: the junk filter's high-bit form
  TopOfFile = 44,
  LineUp = 45,
  ToggleWrap = 46,
  CopyToFile = 47,
  MarkTop = 48,
  Unmark = 49,
  MarkBottom = 50,
  PreviousFile = 51,
  FindAnyCaseBackward = 52,
  ScanExactBackward = 53,
  ToggleScreenSaving = 54,
  ToggleContinuous = 55,    // continuous scroll
  RecallBookmark = 56,
  AppendToFile = 57,        // append data
  ClosePrinter = 58,        // printer form feed
  FindAgainAllFiles = 59,   // find text again, on into the following files
  PrintFile = 60,           // print entire file
  InsertFile = 61,          // insert new file
  FileMenu = 62,            // file select menu
  LeaveViewer = 63,         // Esc
  ShowToggles = 64,
  SwitchWindows = 65,
  DialTelephone = 66,
  HangUp = 67,              // hang-up telephone
  TabInterval = 68,         // define TAB interval
  SetBookmark = 69,
  FirstFile = 70,
  UnassignedE = 71,
  ToggleTextMode = 72,      // UTF-8 text or classic, for the session
  ToggleColours = 73,       // colour escapes and overstrike as colours, for the session
  ScrollFullRight = 74,
  ToggleDateFormat = 75,
  ToggleSounds = 76,        // sounds off
  Follow = 77,              // the end, read on as it grows
};

constexpr int CommandCount = 78;

constexpr uint8_t commandNumber(Command c) { return static_cast<uint8_t>(c); }

}  // namespace kelp
