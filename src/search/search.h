// Text search in the viewed file, forwards or backwards, exact or any case,
// optionally on into the following files.
#pragma once
#include <cstdint>
#include <string>

#include "core/lineno.h"
#include "core/options.h"
#include "core/run_state.h"
#include "core/view_lines.h"
#include "display/screen.h"
#include "display/status_line.h"
#include "file/file_buffer.h"
#include "file/movement.h"
#include "file/roster.h"
#include "input/key_queue.h"
#include "input/prompts.h"
#include "output/marks.h"

namespace kelp {

class TableMatcher;
class Utf8Matcher;

class Search {
 public:
  // The input record's maximum: 31 characters and the key that ends them.
  static constexpr uint8_t TextMaximum = 32;

  // Sets the found text, moves the current line while it looks, and keeps
  // run state's multi-file search and searching flags.
  Search(OptionBlock& options, RunState& rs, KeyQueue& keys, Screen& screen, FileBuffer& buffer,
         ViewLines& lines, FoundText& found, Movement& move, Marks& marks, Prompts& prompts,
         StatusLine& status, Roster& roster)
      : opt_(options), rs_(rs), keys_(keys), screen_(screen), buffer_(buffer), lines_(lines), found_(found),
        move_(move), marks_(marks), prompts_(prompts), status_(status), roster_(roster) {}

  // F, S, ^, V: ask for a new text.
  void find(bool anyCase, bool backward);
  // F3, F9, ".": repeat with the defined text.
  void findAgain(bool backward, bool allFiles);
  // The viewer's pending check: a multi-file search goes on in this file
  // from the found line (0 after opening a file, so from line 1).
  void runPending();
  // "/F" and "/T".
  void setFromCommandLine(const std::string& text, bool anyCase);

  std::string text;
  bool defined = false;
  bool anyCase = false;
  bool backward = false;
  bool pendingNewText = false;  // upper-case the text when the search starts

 private:
  enum class Outcome { Found, NotFound, Cancelled };

  void ask(bool anyCaseMode, bool backwardMode);
  void repeatFrom();
  void run();
  // Walk the lines from the found line; on a match sets its line and column.
  Outcome scan();
  FileBuffer::RawTest blockTest(bool plain, const TableMatcher* table, const Utf8Matcher* utf8) const;
  void found();
  void notFound();
  void cancelled();
  void upperCaseText();

  OptionBlock& opt_;
  RunState& rs_;
  KeyQueue& keys_;
  Screen& screen_;
  FileBuffer& buffer_;
  ViewLines& lines_;
  FoundText& found_;
  Movement& move_;
  Marks& marks_;
  Prompts& prompts_;
  StatusLine& status_;
  Roster& roster_;
};

}  // namespace kelp
