// Text search in the viewed file, forwards or backwards, exact or any case,
// optionally on into the following files.
#pragma once
#include <cstdint>
#include <string>

#include "core/lineno.h"

namespace kelp {

class Kelp;

class Search {
 public:
  // The input record's maximum: 31 characters and the key that ends them.
  static constexpr uint8_t TextMaximum = 32;

  explicit Search(Kelp& k) : k_(k) {}

  // F, S, ^, V: ask for a new text.
  void find(bool anyCase, bool backward);
  // F3, F9, ".": repeat with the defined text.
  void findAgain(bool backward, bool allFiles);
  // The viewer's pending check: a multi-file search goes on in this file
  // from the found line (0 after opening a file, so from line 1).
  void runPending();
  // "/F" and "/T".
  void setFromCommandLine(const std::string& text, bool anyCase);

  LineNo foundLine;
  uint16_t foundColumn = 0;
  uint16_t foundLength = 0;  // record positions the match covers (the highlight)
  std::string text;
  bool defined = false;
  bool anyCase = false;
  bool backward = false;
  bool multiFile = false;
  bool searching = false;
  bool pendingNewText = false;  // upper-case the text when the search starts

 private:
  enum class Outcome { Found, NotFound, Cancelled };

  void ask(bool anyCaseMode, bool backwardMode);
  void repeatFrom();
  void run();
  // Walk the lines from foundLine; on a match sets foundLine/foundColumn.
  Outcome scan();
  void found();
  void notFound();
  void cancelled();
  void upperCaseText();

  Kelp& k_;
};

}  // namespace kelp
