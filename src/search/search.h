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
  static constexpr uint8_t TextMaximum = 32;

  explicit Search(Kelp& k) : k_(k) {}

  // F, S, ^, V: ask for a new text.
  void find(bool anyCase, bool backward);
  // F3, F9, ".": repeat with the defined text.
  void findAgain(bool backward, bool allFiles);
  // The viewer's pending check: a multi-file search goes on in this file.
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
  void ask(bool anyCaseMode, bool backwardMode);
  void repeatFrom();
  void run();
  void found(LineNo line, uint16_t column);
  void notFound();
  void cancelled();

  Kelp& k_;
};

}  // namespace kelp
