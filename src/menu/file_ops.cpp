/*
 * Runs the menu's file commands and its changes of mask or directory, and answers with the stage
 * the menu loop takes next. A typed path comes from promptPath, is turned away when malformed or
 * on another drive, and then goes to the file layer; confirm stands before a replacement, a rename
 * or a deletion. A move that fails in one step becomes copySteps followed by deleteFile, so the
 * source goes after the copy has succeeded. The answer "s" is shared by these questions until
 * newPass clears it. A new directory is entered first and read back by takeDirectory, so the menu
 * shows where the file layer ended up.
 */
#include "menu/file_ops.h"

#include "core/text.h"
#include "platform/keys.h"
#include "platform/cp437.h"

namespace kelp {

namespace {

constexpr uint8_t MaxTyped = 56;
// Counted from 0, this is a blank in both questions: the last of the 22 characters of YesNo, and
// the first after the question mark in ReplaceQuestion. The echoed key therefore overwrites none
// of their text.
constexpr int AnswerColumn = 21;
constexpr std::string_view TargetPrompt = "Enter target d:\\path \x10 ";
// Equal to the length of TargetPrompt, as RenameColumn and MaskColumn are to theirs, so typing
// starts right after the prompt. A changed prompt needs its column changed with it.
constexpr int TargetColumn = 23;
constexpr std::string_view RenamePrompt = "Enter new file name ";
constexpr int RenameColumn = 20;
constexpr std::string_view MaskPrompt = "Enter file mask: ";
constexpr int MaskColumn = 17;
constexpr std::string_view YesNo = "Are you sure (y/n)?   ";
constexpr std::string_view ReplaceQuestion = "Are you sure (y/n/s)?  Replace existing file: ";

bool isSeparator(char c) { return c == '\\' || c == '/'; }

char upperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

// Drive number of a letter (1 = A); anything else names no drive.
int driveNumber(char letter) {
  const char d = upperLetter(letter);
  return d >= 'A' && d <= 'Z' ? d - 'A' + 1 : -1;
}

}  // namespace

ColumnText FileOps::caption(std::string_view verb, const ColumnText& display) {
  // Callers pass a stem of five characters, padded in front where the verb is shorter: "Delet"
  // gives "Deleting: " and "  Mov" gives "  Moving: ". The head is thus 10 columns wide and the
  // name starts at the same place for every verb.
  std::string head(verb.substr(0, 5));
  head += "ing: ";
  ColumnText c = ColumnText::bytes(head);
  ColumnText name = display.sub(0, 13);
  // A name shorter than 13 columns is brought up to 13, so the text after it does not shift.
  name.resize(13);
  c += name;
  // The two zero bytes are made by count, because a literal read as a C string would end at the
  // first of them.
  c += ColumnText::bytes(std::string(2, '\0') + " (Press ESCape to abort) ");
  return c;
}

FileOps::Typed FileOps::promptPath(std::string_view prompt, int cursorColumn,
                                   const MenuEntry* addNameOf) {
  const WindowGeometry& w = screen_.window();
  prompts_.showPromptText(prompt);
  screen_.placeCursor(w.promptRow, w.left + 1 + cursorColumn);
  std::optional<std::string> answer = prompts_.readAnswer(MaxTyped);
  Typed t;
  if (!answer) return t;
  for (char c : *answer) {
    // A blank or control character anywhere refuses the whole answer, so "my file" is invalid. The
    // cast matters where char is signed: a byte from 0x80 up would otherwise be negative and count
    // as a control character.
    if (static_cast<uint8_t>(c) < 0x21) {
      t.kind = Typed::Kind::Invalid;
      return t;
    }
  }
  t.kind = Typed::Kind::Text;
  t.text = t.target = *answer;
  if (addNameOf != nullptr) {
    const char end = t.target.back();
    // The typed text is taken as a directory even if it looks like a file name. For the entry
    // a.txt, "c:\tmp" gives "c:\tmp\a.txt" and "c:" gives "c:a.txt"; typing "new.txt" gives
    // "new.txt\a.txt".
    if (!isSeparator(end) && end != ':') t.target += '\\';
    t.target += addNameOf->hostName;
  }
  return t;
}

FileOps::Answer FileOps::confirm(const ColumnText& question, const ColumnText& caption) {
  // After an "s" no key is read, but the caption is still shown and the answer is Yes.
  if (!skipQuestions_) {
    const WindowGeometry& w = screen_.window();
    prompts_.showPromptText(question);
    for (;;) {
      screen_.placeCursor(w.promptRow, w.left + 1 + AnswerColumn);
      const Keystroke key = keys_.getKey();
      // In UTF-8 text a letter beyond ASCII is no answer: its bytes are
      // passed over, none shown as a glyph.
      if (rs_.utf8Text && scanCode(key) == 0 && charCode(key) >= 0x80) continue;
      const auto ch = static_cast<uint8_t>(key & 0xFF);
      screen_.writeText(w.promptRow, w.left + 1 + AnswerColumn, &ch, 1, opt_.statusColour());
      const char c = upperLetter(static_cast<char>(ch));
      if (c == 'Y') break;
      // S counts as yes for this question and for those that follow in the same command. A key
      // other than Y, S, N or Escape is echoed and the loop waits for another.
      if (c == 'S') {
        skipQuestions_ = true;
        break;
      }
      if (c == 'N') return Answer::No;
      if (ch == 0x1B) return Answer::Abort;
    }
  }
  prompts_.showPromptText(caption);
  return Answer::Yes;
}

MenuNext FileOps::reportError(uint16_t code) {
  const std::string text = Roster::errorText(code);
  const WindowGeometry& w = screen_.window();
  Console& con = p_.console;
  // At the cursor, but never so far right that the text would wrap and
  // scroll the screen.
  if (con.cursorRow() != w.promptRow - 1 || con.cursorCol() + static_cast<int>(text.size()) > con.cols())
    screen_.placeCursor(w.promptRow, w.left + 1);
  prompts_.writeText(text);
  prompts_.beep();
  keys_.getKey();
  // A fixed result, so a command can return the report directly; copySteps ignores it and gives
  // its own outcome.
  return MenuNext::Reread;
}

MenuNext FileOps::invalidName() {
  prompts_.showPromptText("Invalid file name! ");
  prompts_.beep();
  keys_.getKey();
  // Layout is enough here, since the name is refused before the command has touched a file.
  return MenuNext::Layout;
}

// The test is an open for reading, so 0 means that the file could be opened and not merely that
// its name is there. The handle is closed here and does not outlive the call.
uint16_t FileOps::checkExists(const std::string& path) {
  int h = 0;
  const uint16_t rc = p_.files.openRead(path, h);
  if (rc == 0) p_.files.close(h);
  return rc;
}

// Reports its own failures, so callers need only the outcome. The source handle serves to prove
// that the file opens and to measure it; each way out after the open closes it.
FileOps::Copied FileOps::copySteps(const MenuSelection& s, const Typed& t, std::string_view verb) {
  Files& f = p_.files;
  int h = 0;
  if (const uint16_t rc = f.openRead(s.path, h)) {
    reportError(rc);
    return Copied::Failed;
  }
  // Room on the target's drive: a drive that cannot say lets the copy go on.
  const int drive = t.text.size() >= 2 && t.text[1] == ':' ? driveNumber(t.text[0]) : 0;
  // The drive number matters only by its sign: "c:\tmp" gives 3 and "tmp" gives 0, and both ask
  // for the free space. A prefix such as "1:" gives -1, which leaves room empty and skips the
  // check.
  const std::optional<uint64_t> room = drive < 0 ? std::nullopt : f.freeSpaceAt(t.target);
  uint64_t size = 0;
  // Mode 2 seeks from the end, so an offset of 0 yields the length of the file.
  f.seek(h, 0, 2, size);
  // A file exactly as large as the free space passes. The space held by an existing target is not
  // added, as that file is still there while the copy is made.
  if (room && *room < size) {
    f.close(h);
    reportError(7);
    return Copied::Failed;
  }
  if (checkExists(t.target) == 0) {
    ColumnText question = ColumnText::bytes(ReplaceQuestion);
    question += shownPathText(t.target, rs_.utf8Text).sub(0, MaxTyped);
    const Answer a = confirm(question, caption(verb, s.display));
    if (a != Answer::Yes) {
      f.close(h);
      return a == Answer::No ? Copied::Declined : Copied::Aborted;
    }
  }
  f.close(h);
  // A key between pieces, or while a FIFO or device target makes the copy
  // wait, ends it: the old target stays as it was.
  KeyBreak brk(keys_, p_.console);
  p_.console.present();  // the caption, with its "Press ESCape", is seen meanwhile
  const uint16_t rc = f.copy(s.path, t.target, &brk);
  if (rc == err::Interrupted) {
    // Takes the key that ended the copy, or the menu would read it as its next command.
    keys_.takeWaitingKey();
    return Copied::Aborted;
  }
  if (rc != 0) {
    reportError(rc);
    return Copied::Failed;
  }
  return Copied::Yes;
}

MenuNext FileOps::copy(const MenuSelection& s) {
  const Typed t = promptPath(TargetPrompt, TargetColumn, s.entry);
  if (t.kind == Typed::Kind::Cancelled) return MenuNext::Layout;
  if (t.kind == Typed::Kind::Invalid) return invalidName();
  if (Files::namesOtherDrive(t.text)) return reportError(err::InvalidDrive);
  // The outcome is dropped because copySteps has already reported an error, and the directory is
  // read again whatever happened.
  copySteps(s, t, " Copy");
  return MenuNext::Reread;
}

MenuNext FileOps::move(const MenuSelection& s) {
  const Typed t = promptPath(TargetPrompt, TargetColumn, s.entry);
  if (t.kind == Typed::Kind::Cancelled) return MenuNext::Layout;
  if (t.kind == Typed::Kind::Invalid) return invalidName();
  if (Files::namesOtherDrive(t.text)) return reportError(err::InvalidDrive);
  // A source that cannot be opened is reported before anything is tried, so the failure of the
  // move below can be taken as a reason to copy.
  if (const uint16_t rc = checkExists(s.path)) return reportError(rc);
  if (p_.files.move(s.path, t.target) == 0) return MenuNext::Reread;
  // Another file system, or a target in the way: copy, then delete.
  if (copySteps(s, t, "  Mov") != Copied::Yes) return MenuNext::Reread;
  // Reached with the copy complete. deleteFile asks its own question, so "y" to a replacement is
  // followed by a second question and "n" there leaves both files; "s" answers the two at once.
  return deleteFile(s);
}

MenuNext FileOps::rename(const MenuSelection& s) {
  // With no entry passed, no name is appended and the typed text is the whole new name.
  const Typed t = promptPath(RenamePrompt, RenameColumn, nullptr);
  if (t.kind == Typed::Kind::Cancelled) return MenuNext::Layout;
  if (t.kind == Typed::Kind::Invalid) return invalidName();
  if (Files::namesOtherDrive(t.text)) return reportError(err::InvalidDrive);
  if (const uint16_t rc = checkExists(s.path)) return reportError(rc);
  const ColumnText c = caption("Renam", s.display);
  // The caption is used twice: behind the question while it waits, and alone once the answer is
  // yes.
  if (confirm(ColumnText::bytes(YesNo) += c, c) != Answer::Yes) return MenuNext::Reread;
  if (const uint16_t rc = p_.files.move(s.path, t.text)) return reportError(rc);
  return MenuNext::Reread;
}

MenuNext FileOps::deleteFile(const MenuSelection& s) {
  if (const uint16_t rc = checkExists(s.path)) return reportError(rc);
  const ColumnText c = caption("Delet", s.display);
  if (confirm(ColumnText::bytes(YesNo) += c, c) != Answer::Yes) return MenuNext::Reread;
  if (const uint16_t rc = p_.files.remove(s.path)) return reportError(rc);
  return MenuNext::Reread;
}

MenuNext FileOps::remove(const MenuSelection& s) {
  // The entry must not be null here; the menu drops entry commands when nothing is selected.
  if (!s.entry->isDirectory()) return deleteFile(s);
  const ColumnText c = caption("Remov", s.display);
  // The result is not looked at: a directory with entries in it, or "..",
  // simply stays.
  if (confirm(ColumnText::bytes(YesNo) += c, c) == Answer::Yes)
    p_.files.removeDir(dir_.searchDirectory() + s.entry->hostName);
  return MenuNext::Reread;
}

MenuNext FileOps::fileMask() {
  const WindowGeometry& w = screen_.window();
  ColumnText mask = rs_.utf8Text ? shownNameText(dir_.mask(), true) : ColumnText::bytes(dir_.mask());
  // Brought to the full mask length, so the field has one width whatever the present mask is.
  mask.resize(MenuDirectory::MaskLength);
  prompts_.showPromptText(ColumnText::bytes(MaskPrompt) += mask);
  screen_.placeCursor(w.promptRow, w.left + 1 + MaskColumn);
  std::optional<std::string> answer =
      prompts_.readAnswer(static_cast<uint8_t>(MenuDirectory::MaskLength));
  if (!answer) return MenuNext::Pass;
  std::string typed;
  for (char c : *answer) {
    // Unlike promptPath, a blank ends the mask instead of refusing it: "*.c old" becomes "*.c".
    if (static_cast<uint8_t>(c) < 0x21) break;
    typed += c;
  }
  dir_.setMask(typed, rs_.utf8Text);
  return MenuNext::Reread;
}

MenuNext FileOps::pathCommand(const MenuSelection& s) {
  const Typed t = promptPath(TargetPrompt, TargetColumn, nullptr);
  if (t.kind == Typed::Kind::Cancelled) return MenuNext::Layout;
  if (t.kind == Typed::Kind::Invalid) return invalidName();
  if (Files::namesOtherDrive(t.text)) return reportError(err::InvalidDrive);
  // The name position is the full length, so the whole text is tried as a directory. The
  // highlighted entry, not the typed text, decides whether the saved place in the grid comes back.
  return changePath(t.text, t.text.size(), s.entry != nullptr && s.entry->isParent());
}

// For "c:\src\a.txt" with namePos 12 the whole path is tried first. If that fails, the last
// separator at 6 makes namePos 7, "c:\src" is tried, and the caller finds "a.txt" from 7 on. The
// result does not tell whether the second try succeeded.
size_t FileOps::enterDirectory(const std::string& path, size_t namePos) {
  bool retried = false;
  for (;;) {
    std::string cut = path.substr(0, namePos);
    const bool drive = cut.size() >= 2 && cut[1] == ':';
    // A trailing "\" goes, unless it is the root's.
    if (!cut.empty() && isSeparator(cut.back())) {
      const size_t at = cut.size() - 1;
      // Position 0 is the root "\" and position 2 after a drive is "c:\"; cutting either would
      // change its meaning.
      if (at != 0 && !(drive && at == 2)) cut.pop_back();
    }
    if (drive && cut.size() == 2) return namePos;
    if (p_.files.changeDir(cut) == 0 || retried) return namePos;
    // Once more without the last component; with none to remove, give up.
    const size_t sep = cut.find_last_of("\\/:");
    if (sep == std::string::npos) return namePos;
    retried = true;
    namePos = sep + 1;
  }
}

void FileOps::takeDirectory(char typedDrive) {
  Files& f = p_.files;
  char letter = typedDrive;
  // A typed drive letter wins, then the one already in the menu's spec, and the current drive
  // serves when there is no spec yet.
  if (letter == 0) letter = dir_.hasSpec() ? dir_.spec()[0] : driveLetter(f.currentDrive());
  std::string text = std::string(1, letter) + ":\\" + f.currentDir();
  // The text ends in one separator: "src" gives "c:\src\", while an empty current directory has
  // left "c:\" complete.
  if (text.back() != '\\') text += '\\';
  dir_.setDirectory(text);
}

MenuNext FileOps::currentDirectory() {
  // The first path change like any other: "/D" with nothing named ends here.
  rs_.dirSwitch = false;
  takeDirectory(0);
  return MenuNext::Reread;
}

MenuNext FileOps::changePath(const std::string& path, size_t namePos, bool fromParent) {
  namePos = std::min(namePos, path.size());
  char typedDrive = 0;
  if (path.size() >= 2 && path[1] == ':') {
    // Only C: exists: a path on another drive changes nothing, and its
    // "D:" never becomes a name.
    if (p_.files.selectDrive(driveNumber(path[0])) != 0) {
      rs_.dirSwitch = false;
      if (!dir_.hasSpec()) takeDirectory(0);
      return MenuNext::Reread;
    }
    typedDrive = path[0];
  }
  // A bare "c:" names no directory, so the current one is kept and only read back.
  if (!(typedDrive != 0 && path.size() == 2)) namePos = enterDirectory(path, namePos);
  takeDirectory(typedDrive);

  // "/D": the mask is what the start-up name has after the directory.
  if (rs_.dirSwitch) {
    rs_.dirSwitch = false;
    const std::string& start = roster_.currentSpec;
    // namePos was counted in path but is applied to the start-up name, so the two must share the
    // same directory part.
    if (namePos < start.size()) {
      const std::string mask = start.substr(namePos);
      if (!mask.empty()) dir_.setMask(mask, rs_.utf8Text);
    }
  }
  // The grid is set before the new directory is read: the parent gets its saved place back, any
  // other path saves the present place and starts at the top.
  if (fromParent)
    grid_.enterParent();
  else
    grid_.enterSubdirectory();
  return MenuNext::Reread;
}

}  // namespace kelp
