#include "file/roster.h"

#include "core/kelp.h"
#include "core/text.h"

namespace kelp {

size_t Roster::baseNamePosition(std::string_view path) {
  size_t p = path.find_last_of("\\/:");
  return p == std::string_view::npos ? 0 : p + 1;
}

std::string Roster::errorText(uint16_t code) {
  static const char* const texts[] = {"Disk full",     "File not found", "Path not found",
                                      "Too many files", "Access denied", "Bad filename"};
  if (code == err::OpenFailed) code = err::FileNotFound;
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

uint16_t Roster::openCurrentPath() {
  FileBuffer& b = k_.buffer;
  if (k_.rs.pipedInput) {
    currentPath.clear();
    return 0;
  }
  uint16_t e = k_.p.files.openRead(currentPath, b.handle);
  if (e != 0) {
    b.handle = 0;
    return e;
  }
  k_.p.files.stamp(b.handle, b.stamp);
  return 0;
}

void Roster::measureSize() {
  FileBuffer& b = k_.buffer;
  uint64_t size = 0;
  if (b.handle != 0 && k_.p.files.seek(b.handle, 0, 2, size) == 0)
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
  entries_.push_back(RosterEntry{currentPath, k_.move.top, k_.screen.win, k_.opt.textColour()});
  current_ = entries_.size() - 1;
  k_.rs.fileShown = true;
}

void Roster::saveTopLine() {
  if (!entries_.empty()) entries_[current_].top = k_.move.top;
}

void Roster::showOpened(LineNo from) {
  k_.buffer.reset();
  k_.marks.endMarking();
  if (k_.opt.mode(OptionBlock::Preloading)) k_.buffer.preload();
  k_.move.showFrom(from);
}

void Roster::reportOpenError(uint16_t code) {
  k_.prompts.writeText(errorText(code));
  k_.prompts.beep();
}

bool Roster::namesFileLiterally(const std::string& spec) {
  if (spec.find_first_of("*?") == std::string::npos) return false;
  int h = 0;
  if (k_.p.files.openRead(spec, h) != 0) return false;
  k_.p.files.close(h);
  return true;
}

bool Roster::openSpecification() {
  k_.buffer.close();
  FoundEntry found;
  uint16_t rc = err::NoMoreFiles;
  if (namesFileLiterally(currentSpec))
    search_ = DirSearch{};  // "a*b" is that file, not every match of it
  else
    rc = k_.p.files.findFirst(currentSpec, attr::ReadOnly, search_, found);
  currentPath = currentSpec;
  specBase_ = baseNamePosition(currentPath);
  if (rc == 0) currentPath = currentPath.substr(0, specBase_) + found.name;
  uint16_t e = openCurrentPath();
  if (e != 0) {
    if (!k_.rs.fileShown) toDirectory();
    reportOpenError(e);
    return false;
  }
  measureSize();
  addToRoster();
  LineNo from(1);
  if (k_.rs.firstFile) {
    k_.rs.firstFile = false;
    from = k_.rs.startLine + 1;
  }
  showOpened(from);
  return true;
}

void Roster::toDirectory() {
  std::string path = currentPath;
  if (path.empty() || (path.back() != ':' && path.back() != '\\' && path.back() != '/')) path += '\\';
  k_.rs.firstFile = false;
  throw ToMenu{ToMenu::Kind::ChangePath, path, path.size()};
}

void Roster::restoreEntry(size_t e) {
  k_.buffer.close();
  const RosterEntry& entry = entries_[e];
  current_ = e;
  currentSpec = currentPath = entry.path;
  k_.move.top = entry.top;
  Screen& s = k_.screen;
  s.win = entry.window;
  if (s.twoWindows) k_.opt.setByte(OptionBlock::TextColour, entry.textColour);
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
  if (!search_.entries.empty() && k_.p.files.findNext(search_, found) == 0) {
    k_.buffer.close();
    currentPath = currentPath.substr(0, specBase_) + found.name;
    uint16_t rc = openCurrentPath();
    if (rc == 0) measureSize();
    addToRoster();
    showOpened(1);
    if (rc != 0) reportOpenError(rc);
    return;
  }
  if (k_.takeNextSpecification()) {
    openSpecification();
    return;
  }
  if (k_.search.multiFile) {
    k_.search.multiFile = false;
    k_.prompts.beep();
    return;
  }
  if (k_.rs.menuReturn) throw ToMenu{ToMenu::Kind::Return, {}, 0};
  k_.prompts.beep();
}

void Roster::previousFile() {
  saveTopLine();
  if (current_ == 0) {
    k_.prompts.beep();
    return;
  }
  restoreEntry(current_ - 1);
}

void Roster::firstFile() {
  saveTopLine();
  if (current_ == 0) {
    k_.prompts.beep();
    return;
  }
  restoreEntry(0);
}

void Roster::newFile() {
  k_.prompts.showPromptText("New file: ");
  std::optional<std::string> answer = k_.prompts.readAnswer(64);
  if (!answer) {
    k_.move.redisplay();
    return;
  }
  saveTopLine();
  std::string spec = answer->substr(0, answer->find('\0'));  // a cursor key ends the name
  currentSpec = spec;
  if (openSpecification()) return;
  k_.prompts.pause();
  if (!entries_.empty()) restoreEntry(current_);
}

void Roster::windowSwitch() {
  if (k_.screen.win.number == 1) {
    nextFile();
    return;
  }
  saveTopLine();
  while (current_ > 0) {
    --current_;
    if (entries_[current_].window.number == 1) {
      restoreEntry(current_);
      return;
    }
  }
  k_.prompts.beep();
}

void Roster::applyWindowFields(size_t from) {
  for (size_t i = from; i < entries_.size(); ++i) {
    entries_[i].window = k_.screen.win;
    entries_[i].textColour = k_.opt.textColour();
  }
}

}  // namespace kelp
