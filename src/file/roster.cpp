/*
 * Keeps the list of opened files, each entry holding a path, a top line and a window, and moves
 * between them. A new file goes through close, search, open, measuring, an entry at the end of the
 * list and then display; going back to an entry reopens its path and shows it from the stored top
 * line. The stepping commands save the top line first, because scrolling changes only the shared
 * view lines and not the entry. When the way leads to a menu instead of a file, control leaves by
 * a thrown ToMenu, so nothing after that point runs.
 */
#include "file/roster.h"

#include "core/control.h"
#include "core/text.h"

namespace kelp {

// Also the length of the directory part: "src/a.cpp" gives 4, and a path without a separator gives
// 0.
size_t Roster::baseNamePosition(std::string_view path) {
  size_t p = path.find_last_of("\\/:");
  return p == std::string_view::npos ? 0 : p + 1;
}

std::string Roster::errorText(uint16_t code) {
  static const char* const texts[] = {"Disk full",     "File not found", "Path not found",
                                      "Too many files", "Access denied", "Bad filename"};
  // Two codes are first folded into the table's range 1 to 6, which is looked up at code - 1: 5
  // gives "Access denied". Codes beyond it are sorted by their error class.
  if (code == err::OpenFailed) code = err::FileNotFound;
  if (code == err::DiskFull) code = 1;
  if (code == 7) return "Need more room.";
  if (code >= 1 && code <= 6) return fitWidth(texts[code - 1], 15);
  switch (errorClass(code)) {
    case errclass::NotFound: return fitWidth(texts[1], 15);
    case errclass::OutOfResource: return fitWidth(texts[3], 15);
    case errclass::Authorization:
    case errclass::Locked: return fitWidth(texts[4], 15);
    case errclass::BadFormat: return fitWidth(texts[5], 15);
    default: return "    Open failed, code=" + decimalField(code, 8);
  }
}

// Piped input has no path to open and counts as success, so callers go on as with a file.
uint16_t Roster::openCurrentPath() {
  if (rs_.pipedInput) {
    currentPath.clear();
    return 0;
  }
  return buffer_.open(currentPath);
}

void Roster::measureSize() {
  FileBuffer& b = buffer_;
  uint64_t size = 0;
  // Seeking to offset 0 from the end yields the size; without a handle, or when the seek fails,
  // the size is 0.
  if (b.handle != 0 && p_.files.seek(b.handle, 0, 2, size) == 0)
    b.fileSize = size;
  else
    b.fileSize = 0;
  b.closeIfShared();
}

void Roster::addToRoster() {
  if (entries_.size() == Capacity) {
    entries_.erase(entries_.begin());
    if (current_ > 0) --current_;
  }
  // The top line stored here is still the one from before the new file is shown; saveTopLine
  // replaces it when the file is left.
  entries_.push_back(RosterEntry{currentPath, lines_.top, screen_.window()});
  current_ = entries_.size() - 1;
  rs_.fileShown = true;
}

void Roster::saveTopLine() {
  if (!entries_.empty()) entries_[current_].top = lines_.top;
}

void Roster::showOpened(LineNo from) {
  buffer_.reset();
  marks_.endMarking();
  move_.showAfterReset(from);
}

void Roster::reportOpenError(uint16_t code) {
  prompts_.writeText(errorText(code));
  prompts_.beep();
}

bool Roster::namesFileLiterally(const std::string& spec) {
  if (spec.find_first_of("*?") == std::string::npos) return false;
  int h = 0;
  if (p_.files.openRead(spec, h) != 0) return false;
  p_.files.close(h);
  return true;
}

bool Roster::openSpecification() {
  buffer_.close();
  FoundEntry found;
  // This value stays when the name is taken literally, so the path below remains the specification
  // itself. A failed search does the same, and the open then supplies the error to report.
  uint16_t rc = err::NoMoreFiles;
  if (namesFileLiterally(currentSpec))
    search_ = DirSearch{};  // "a*b" is that file, not every match of it
  else
    rc = p_.files.findFirst(currentSpec, attr::ReadOnly, search_, found);
  currentPath = currentSpec;
  specBase_ = baseNamePosition(currentPath);
  if (rc == 0) currentPath = currentPath.substr(0, specBase_) + found.name;
  uint16_t e = openCurrentPath();
  if (e != 0) {
    // Without a file on screen to fall back on, this throws, and the error text below is not
    // written.
    if (!rs_.fileShown) toDirectory();
    reportOpenError(e);
    return false;
  }
  measureSize();
  addToRoster();
  LineNo from(1);
  if (rs_.firstFile) {
    rs_.firstFile = false;
    from = rs_.startLine + 1;
  }
  showOpened(from);
  return true;
}

void Roster::toDirectory() {
  std::string path = currentPath;
  if (path.empty() || (path.back() != ':' && path.back() != '\\' && path.back() != '/')) path += '\\';
  rs_.firstFile = false;
  throw ToMenu{ToMenu::Kind::ChangePath, path, path.size()};
}

// An entry whose file no longer opens still becomes the current one; its error is written after
// the redraw.
void Roster::restoreEntry(size_t e) {
  buffer_.close();
  const RosterEntry& entry = entries_[e];
  current_ = e;
  currentSpec = currentPath = entry.path;
  lines_.top = entry.top;
  Screen& s = screen_;
  s.setWindow(entry.window);
  // With two windows shown, the colour of the file's window (a colour key
  // sets it for every file of that window).
  if (s.twoWindows)
    opt_.setByte(OptionBlock::TextColour,
                 opt_.byte(entry.window.number == 2 ? OptionBlock::Window2Colour : OptionBlock::Window1Colour));
  uint16_t rc = openCurrentPath();
  if (rc == 0) measureSize();
  showOpened(entry.top);
  if (rc != 0) reportOpenError(rc);
}

void Roster::nextFile() {
  saveTopLine();
  if (current_ + 1 < entries_.size()) {
    restoreEntry(current_ + 1);
    return;
  }
  FoundEntry found;
  // Reached only from the last entry, so the list is used up before the search goes on, and the
  // search before the next specification.
  if (!search_.entries.empty() && p_.files.findNext(search_, found) == 0) {
    buffer_.close();
    currentPath = currentPath.substr(0, specBase_) + found.name;
    uint16_t rc = openCurrentPath();
    if (rc == 0) measureSize();
    // A match that fails to open gets its entry too, so the next call continues with the match
    // after it.
    addToRoster();
    showOpened(1);
    if (rc != 0) reportOpenError(rc);
    return;
  }
  if (specs_.takeNextSpecification()) {
    openSpecification();
    return;
  }
  if (rs_.multiFileSearch) {
    rs_.multiFileSearch = false;
    prompts_.beep();
    return;
  }
  if (rs_.menuReturn) throw ToMenu{ToMenu::Kind::Return, {}, 0};
  prompts_.beep();
}

void Roster::previousFile() {
  saveTopLine();
  if (current_ == 0) {
    prompts_.beep();
    return;
  }
  restoreEntry(current_ - 1);
}

void Roster::firstFile() {
  saveTopLine();
  if (current_ == 0) {
    prompts_.beep();
    return;
  }
  restoreEntry(0);
}

void Roster::newFile() {
  prompts_.showPromptText("New file: ");
  std::optional<std::string> answer = prompts_.readAnswer(64);
  if (!answer) {
    move_.redisplay();
    return;
  }
  saveTopLine();
  std::string spec = answer->substr(0, answer->find('\0'));  // a cursor key ends the name
  currentSpec = spec;
  if (openSpecification()) return;
  // The failed attempt has closed the old file and changed the current path. After a pause on the
  // error, the entry that is still current is opened again.
  prompts_.pause();
  if (!entries_.empty()) restoreEntry(current_);
}

// In window 2: back to the nearest entry of window 1 before the current one.
// With none (right after the split, its file is the first), only a beep: the
// file shown stays shown and current.
void Roster::windowSwitch() {
  if (screen_.window().number == 1) {
    nextFile();
    return;
  }
  saveTopLine();
  // The test comes before the decrement, so from entry 3 the loop visits 2, 1 and 0 and the
  // unsigned index ends safely.
  for (size_t e = current_; e-- > 0;) {
    if (entries_[e].window.number == 1) {
      restoreEntry(e);
      return;
    }
  }
  prompts_.beep();
}

void Roster::applyWindowFields(size_t from) {
  for (size_t i = from; i < entries_.size(); ++i) entries_[i].window = screen_.window();
}

void Roster::setCurrentWindow(const WindowGeometry& window) {
  if (entries_.empty()) return;
  RosterEntry& e = entries_[current_];
  e.top = lines_.top;
  e.window = window;
}

}  // namespace kelp
