#include "menu/archives.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/control.h"
#include "display/chooser.h"

namespace kelp {

namespace {

constexpr std::string_view ContentsName = "qxqxqxqx.qx$";
constexpr std::string_view ExtractName = "fefefefe.fe$";
constexpr std::string_view ContentsProgram = "QX       ";  // a 9-character field
constexpr size_t ProgramField = 9;
constexpr uint8_t SelfExtracting = 6;

constexpr std::array<std::string_view, 6> ArchiverRows = {
    "DEPK        ", "PKUNZIP  /C ", "LHA      P  ", "PAK      P  ", "ZOO      -P ", "ARJ      P  ",
};

struct Extension {
  std::string_view name;
  uint8_t code;
};
constexpr Extension Extensions[] = {{"ARC", 0}, {"ZIP", 1}, {"LZH", 2}, {"PAK", 3}, {"SDN", 3},
                                    {"QWK", 1}, {"ZOO", 4}, {"ARJ", 5}, {"COM", 6}, {"EXE", 6}};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

}  // namespace

ArchiveFiles::~ArchiveFiles() { removePrivateDir(); }

void ArchiveFiles::setUp(const std::optional<std::string>& variable, const std::optional<std::string>& tmpdir) {
  // The fixed names go into a directory of our own (0700, a fresh name), so
  // no one else can plant a link under them: inside the directory the
  // variable names, else under TMPDIR or /tmp; never the root directory.
  under_.clear();
  tried_ = false;
  if (variable && !variable->empty()) {
    const std::string dir = variable->substr(0, std::min(variable->find(';'), VariableLength));
    if (!dir.empty()) under_.push_back(files_.hostPath(dir));
  }
  if (tmpdir && !tmpdir->empty()) under_.push_back(*tmpdir);
  under_.emplace_back("/tmp");
  // The menu changes the current directory: a relative one is taken from here.
  for (std::string& d : under_)
    if (d[0] != '/') d = files_.currentHostDir() + "/" + d;
}

// Made when a temporary file is first named: most runs look into no archive.
void ArchiveFiles::makeOnce() {
  if (tried_) return;
  tried_ = true;
  std::optional<std::string> made;
  for (size_t i = 0; i < under_.size() && !made; ++i) made = files_.makePrivateDir(under_[i], "kelp-");
  if (made) private_ = *made;
  const std::string dir = made ? private_ + "/" : std::string();
  contents_ = dir + std::string(ContentsName);
  extract_ = dir + std::string(ExtractName);
  // A signal that ends the program takes the private directory away too.
  if (!private_.empty()) notePrivateDir(private_, {contents_, extract_});
}

void ArchiveFiles::removePrivateDir() {
  if (private_.empty()) return;
  forgetPrivateDir(private_);
  files_.remove(contents_);
  files_.remove(extract_);
  files_.removeDir(private_);
  private_.clear();
}

int archiveTypeOf(std::string_view hostName) {
  const size_t dot = hostName.find_last_of('.');
  if (dot == std::string_view::npos) return 1;
  const std::string_view ext = hostName.substr(dot + 1);
  for (const Extension& e : Extensions) {
    if (ext.size() != e.name.size()) continue;
    if (std::equal(ext.begin(), ext.end(), e.name.begin(), [](char a, char b) { return upper(a) == b; }))
      return e.code;
  }
  return 1;
}

std::string_view archiverRow(int code) { return ArchiverRows[static_cast<size_t>(std::clamp(code, 0, 5))]; }

void Archives::setUp() {
  const std::string variable = opt_.text(OptionBlock::EnvVarName, 5);
  files_.setUp(p_.system.getenv(variable), p_.system.getenv("TMPDIR"));
}

MenuNext Archives::viewContents(const MenuSelection& s) {
  prompts_.showPromptText("Obtaining archive directory ...");
  archivePath_ = s.path;
  archiveName_ = s.entry != nullptr ? s.entry->hostName : std::string();
  shell_.runCommand(std::string(ContentsProgram) + " " + shell_.pathWord(s.path) + " >" +
                    shell_.pathWord(files_.contents()) + " 2>&1");
  // Interrupted by the user: a listing cut short is none; the menu again.
  if (p_.system.lastChildInterrupted()) {
    p_.files.remove(files_.contents());
    return MenuNext::Reread;
  }
  int h = 0;
  if (p_.files.openRead(files_.contents(), h) != 0) {
    programNotFound(ContentsProgram);
    return MenuNext::Reread;
  }
  p_.files.close(h);
  rs_.contentsFile = true;
  opt_.setMode(OptionBlock::SharingMode, true);
  rs_.menuReturn = true;
  showInViewer(files_.contents());
  throw ToViewer{};
}

void Archives::pick() {
  prompts_.showPromptText("Move cursor to start of filename. Press ENTER to select.");
  const WindowGeometry& w = screen_.window();
  Console& con = p_.console;
  // The text row one above the lines shown above a found line, counting the
  // first text row as 1.
  const int textRow = static_cast<int>(opt_.contextLines()) - 1;
  const ScreenCell start{w.firstTextRow() - 1 + textRow - 1, w.left};
  Chooser chooser(con, keys_);
  std::optional<ScreenCell> at = chooser.choose(start, ChooserLimits{w.lastTextRow() - 1, con.cols() - 1});
  if (!at) throw ToMenu{ToMenu::Kind::Reread, {}, 0};

  // The name up to the first blank or control byte; a character of UTF-8
  // text (a member's name in the listing) is taken as its UTF-8.
  std::string name;
  for (int c = at->col; c < con.cols(); ++c) {
    const Cell& cell = con.at(at->row, c);
    if (cell.tail()) continue;
    if (!cell.classic()) {
      name += con.cellText(cell);
      continue;
    }
    if (cell.ch <= ' ' || cell.ch == 0x7F) break;
    name += static_cast<char>(cell.ch);
  }
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    p_.files.selectDrive(upper(name[0]) - 'A' + 1);  // only C: is there; a failure says nothing
    name.erase(0, 2);
  }
  roster_.currentSpec = roster_.currentPath = name;
  if (rs_.contentsFile)
    extract(name);
  else
    openPicked();
}

int Archives::archiveType() {
  int code = archiveTypeOf(archiveName_);
  if (code != SelfExtracting) return code;
  // A self-extracting program: LHA's carry "LH" in their first bytes.
  code = 1;
  int h = 0;
  if (p_.files.openRead(archivePath_, h) != 0) return code;
  uint8_t head[64];
  size_t got = 0;
  if (p_.files.read(h, head, sizeof head, got) == 0) {
    for (size_t i = 0; i + 1 < got; ++i)
      if (head[i] == 'L' && head[i + 1] == 'H') code = 2;
  }
  p_.files.close(h);
  return code;
}

void Archives::extract(const std::string& member) {
  const int code = archiveType();
  const std::string_view row = archiverRow(code);
  std::string command = std::string(row) + shell_.pathWord(archivePath_) + " " + Shell::word(member);
  if (code == 0) command += " /P";
  // The archiver's complaints go into the file too, not over the screen.
  command += " >" + shell_.pathWord(files_.extract()) + " 2>&1";
  prompts_.showPromptText("Extracting file ...");
  rs_.extractFile = true;
  opt_.setMode(OptionBlock::SharingMode, true);
  shell_.runCommand(command);
  if (p_.system.lastChildInterrupted()) {
    // Stopped by the user: what came is no member. The contents are shown
    // again, drawn afresh over whatever the child left.
    p_.files.remove(files_.extract());
    rs_.extractFile = false;
    showContents();
    return;
  }
  int h = 0;
  if (p_.files.openRead(files_.extract(), h) != 0) {
    programNotFound(row.substr(0, ProgramField));
    throw ToMenu{ToMenu::Kind::Reread, {}, 0};
  }
  p_.files.close(h);
  rs_.menuReturn = true;
  showInViewer(files_.extract());
}

void Archives::openPicked() {
  roster_.saveTopLine();
  // A failure is written at the cursor: on the prompt line, not in the text.
  const WindowGeometry& w = screen_.window();
  screen_.placeCursor(w.promptRow, w.left + 1);
  if (roster_.openSpecification()) {
    rs_.menuReturn = true;
    return;
  }
  // The roster has said why; the file shown before comes back.
  prompts_.pause();
  if (!roster_.empty()) roster_.restoreEntry(roster_.current());
}

void Archives::showContents() { showInViewer(files_.contents()); }

void Archives::showInViewer(const std::string& path) {
  roster_.currentSpec = path;
  if (roster_.openSpecification()) return;
  prompts_.pause();
  throw ToMenu{ToMenu::Kind::Reread, {}, 0};
}

void Archives::programNotFound(std::string_view programField) {
  Console& con = p_.console;
  con.scrollUp(0, 0, screen_.window().promptRow - 1, con.cols() - 1, 0, Cell{' ', opt_.startupAttr()});
  prompts_.showPromptText(std::string(programField) + "program not found. Press ENTER to resume:");
  prompts_.beep();
  keys_.getKey();
}

void Archives::deleteTemporaryFiles() {
  if (rs_.extractFile) {
    p_.files.remove(files_.extract());
    rs_.extractFile = false;
  }
  if (rs_.contentsFile) {
    p_.files.remove(files_.contents());
    rs_.contentsFile = false;
  }
}

}  // namespace kelp
