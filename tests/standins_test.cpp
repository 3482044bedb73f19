// The stand-ins for the outside programs (QX, the archivers, Edit), run by
// the real shell with the command lines KELP builds, on real archives made
// here, their directory at the end of PATH as KELP puts it for children.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell_run.h"

extern char** environ;

namespace kelp::test {
namespace {

namespace fs = std::filesystem;

const std::string kStandins = KELP_STANDINS;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Every byte value, so a member shows any byte a printer might lose.
std::string allBytes() {
  std::string s;
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

// ---- archives no Debian tool writes, built byte by byte (stored members) ----

void le16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
void le32(std::string& s, uint32_t v) {
  le16(s, v & 0xffff);
  le16(s, v >> 16);
}

// The CRC-16 both LZH and ZOO keep for a member (polynomial 0xA001, reflected).
uint16_t crc16(const std::string& data) {
  uint16_t c = 0;
  for (unsigned char b : data) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
  }
  return c;
}

using Members = std::vector<std::pair<std::string, std::string>>;

// LZH with level-0 headers and method -lh0- (stored).
std::string lzhArchive(const Members& members) {
  std::string out;
  for (const auto& [name, data] : members) {
    std::string h = "-lh0-";
    le32(h, data.size());
    le32(h, data.size());
    le32(h, 0x5A8C6000);  // DOS date and time
    h += '\x20';          // attribute
    h += '\0';            // header level
    h += static_cast<char>(name.size());
    h += name;
    le16(h, crc16(data));
    unsigned sum = 0;
    for (unsigned char b : h) sum += b;
    out += static_cast<char>(h.size());
    out += static_cast<char>(sum & 0xff);
    out += h + data;
  }
  return out + '\0';
}

// A DOS LHA self-extractor's first bytes: "LHa's SFX" at offset 36.
std::string lhaSfxStub() {
  std::string stub = "MZ";
  stub.resize(36, '\0');
  stub += "LHa's SFX 2.13S (c) Yoshi";
  stub.resize(64, '\0');
  return stub;
}

// ZOO 2.10 with type-1 directory entries and packing method 0 (stored).
std::string zooArchive(const Members& members) {
  const uint32_t tag = 0xFDC4A7DC;
  std::string out = "ZOO 2.10 Archive.\x1a";
  out.resize(20, '\0');
  le32(out, tag);
  le32(out, 34);              // first directory entry
  le32(out, uint32_t(-34));   // its negation, a consistency check
  out += '\x02';
  out += '\0';
  const size_t entrySize = 51;
  for (const auto& [name, data] : members) {
    const uint32_t at = out.size();
    std::string e;
    le32(e, tag);
    e += '\x01';  // entry type
    e += '\0';    // stored
    le32(e, at + entrySize + data.size());  // next entry
    le32(e, at + entrySize);                // data
    le16(e, 0x5A8C);
    le16(e, 0x6000);
    le16(e, crc16(data));
    le32(e, data.size());
    le32(e, data.size());
    e += '\x02';
    e += '\0';
    e += '\0';  // not deleted
    e += '\0';
    le32(e, 0);  // no comment
    le16(e, 0);
    std::string fname = name;
    fname.resize(13, '\0');
    e += fname;
    out += e + data;
  }
  std::string end;
  le32(end, tag);
  end += '\x01';
  end.resize(entrySize, '\0');  // next pointer 0: the end of the chain
  return out + end;
}

// ---- the shell ----

class StandinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/kelp-standins-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "tmp");
  }
  void TearDown() override {
    // The printers' private directories are gone however they ended.
    std::error_code ec;
    if (fs::is_directory(dir_ / "tmp"))
      for (const auto& e : fs::directory_iterator(dir_ / "tmp"))
        ADD_FAILURE() << "left behind: " << e.path();
    fs::remove_all(dir_, ec);
  }

  using Env = std::map<std::string, std::optional<std::string>>;

  // Runs `sh -c command` in the test directory with the stand-ins at the
  // end of PATH; returns the exit status. Output not redirected by the
  // command goes to "shell.out".
  int sh(const std::string& command, const Env& overrides = {}) {
    Env env;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      auto eq = kv.find('=');
      if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    env["PATH"] = env["PATH"].value_or("/usr/bin:/bin") + ":" + kStandins;
    env["TMPDIR"] = (dir_ / "tmp").string();
    for (const auto& [k, v] : overrides) env[k] = v;
    std::vector<std::string> strings;
    for (const auto& [k, v] : env)
      if (v) strings.push_back(k + "=" + *v);
    std::vector<char*> envp;
    for (auto& s : strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string out = (dir_ / "shell.out").string();

    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(126);
      int in = open("/dev/null", O_RDONLY);
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (in < 0 || o < 0) _exit(126);
      dup2(in, 0);
      dup2(o, 1);
      dup2(o, 2);
      execle("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr), envp.data());
      _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The V command's line: QX on the archive into the contents file.
  int listContents(const std::string& archive) {
    return sh("QX       " + quote(archive) + " >" + quote(contentsFile()) + " 2>&1");
  }
  // An extraction's line: the archiver's row, the archive, the member, the
  // extract file, standard error with it.
  int extract(const std::string& row, const std::string& archive, const std::string& member,
              const std::string& after = "") {
    return sh(row + quote(archive) + " " + quote(member) + after + " >" + quote(extractFile()) +
              " 2>&1");
  }
  std::string contentsFile() const { return (dir_ / "qxqxqxqx.qx$").string(); }
  std::string extractFile() const { return (dir_ / "fefefefe.fe$").string(); }
  std::string extracted() const { return readFile(extractFile()); }

  // The names the picker would read off each row of the contents file:
  // from the first column up to the first blank or control character.
  std::vector<std::string> pickedNames() const {
    std::vector<std::string> names;
    std::istringstream in(readFile(contentsFile()));
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
      if (header) {
        EXPECT_EQ(line.rfind("Archive ", 0), 0u) << line;
        header = false;
        continue;
      }
      size_t n = 0;
      while (n < line.size() && static_cast<unsigned char>(line[n]) > ' ' && line[n] != 0x7f) ++n;
      names.push_back(line.substr(0, n));
    }
    return names;
  }

  // Any file named PWNED under the test directory (the shell's directory).
  std::vector<std::string> pwned() const {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      if (e.path().filename() == "PWNED")
        found.push_back(e.path().string());
    return found;
  }

  // Makes the source files of an archive under src/NAME/.
  fs::path sources(const std::string& name, const Members& members) {
    fs::path src = dir_ / "src" / name;
    for (const auto& [member, data] : members) writeFile(src / member, data);
    return src;
  }

  fs::path dir_;
};

const Members kPlain = {{"A.TXT", "hello, kelp\r\nsecond line\n"}, {"BIN.DAT", allBytes()}};

// How one archive type is made here, and the row that extracts from it.
struct ArchiveCase {
  const char* label;
  const char* file;
  const char* tool;  // needed to make it; nullptr when built here
  const char* row;   // the archiver's row as KELP writes it
  const char* after;
};

TEST_F(StandinsTest, EveryStandinIsFoundAtTheEndOfPath) {
  for (const char* name : {"QX", "PKUNZIP", "LHA", "PAK", "ZOO", "ARJ", "DEPK", "Edit"}) {
    SCOPED_TRACE(name);
    fs::path p = fs::path(kStandins) / name;
    ASSERT_TRUE(fs::exists(p));
    EXPECT_EQ(access(p.c_str(), X_OK), 0) << "not executable";
    // Nothing earlier on PATH has the name, or this suite would not test ours.
    EXPECT_EQ(sh(std::string("test \"$(command -v ") + name + ")\" = " + quote(p.string())), 0);
  }
}

TEST_F(StandinsTest, ListsAndPrintsEachArchiveType) {
  if (!onPath("lsar") || !onPath("unar")) GTEST_SKIP() << "lsar/unar (package unar) not installed";
  const ArchiveCase cases[] = {
      {"zip", "T.ZIP", "zip", "PKUNZIP  /C ", ""},
      {"self-extracting zip", "TZ.EXE", "zip", "PKUNZIP  /c ", ""},
      {"arj", "T.ARJ", "arj", "ARJ      P  ", ""},
      {"arc", "T.ARC", "arc", "DEPK        ", " /P"},
      {"pak (written by arc)", "T.PAK", "arc", "PAK      p  ", ""},
      {"lzh", "T.LZH", nullptr, "LHA      P  ", ""},
      {"self-extracting lzh", "TL.EXE", nullptr, "LHA      p  ", ""},
      {"zoo", "T.ZOO", nullptr, "ZOO      -P ", ""},
      {"zoo, option in lower case", "T.ZOO", nullptr, "ZOO      -p ", ""},
      {"tar", "T.TAR", "tar", "PKUNZIP  /C ", ""},
      {"tar in gzip", "T.TGZ", "tar", "PKUNZIP  /C ", ""},
      {"arc, option in lower case", "T.ARC", "arc", "DEPK        ", " /p"},
  };
  fs::path src = sources("plain", kPlain);
  const std::string in = "cd " + quote(src.string()) + " && ";
  const std::string to = quote((dir_ / "").string());
  std::map<std::string, std::string> made;  // file -> why it is missing
  auto make = [&](const ArchiveCase& c) -> std::string {
    if (made.count(c.file)) return made[c.file];
    std::string why;
    if (c.tool && !onPath(c.tool)) {
      why = std::string(c.tool) + " not installed";
    } else {
      const std::string f = c.file;
      int rc = 0;
      if (f == "T.ZIP") rc = sh(in + "zip -q " + to + "T.ZIP A.TXT BIN.DAT");
      if (f == "TZ.EXE") {
        rc = sh(in + "zip -q " + to + "TZIN.ZIP A.TXT BIN.DAT");
        writeFile(dir_ / f, "MZ" + std::string(62, '\0') + readFile(dir_ / "TZIN.ZIP"));
        if (rc == 0) rc = sh("zip -qA TZ.EXE");
      }
      if (f == "T.ARJ") rc = sh(in + "arj a " + to + "T.ARJ A.TXT BIN.DAT");
      if (f == "T.ARC") rc = sh(in + "arc a " + to + "T.ARC A.TXT BIN.DAT");
      if (f == "T.PAK") rc = sh(in + "arc a " + to + "TP.ARC A.TXT BIN.DAT && mv " + to +
                                "TP.ARC " + to + "T.PAK");
      if (f == "T.LZH") writeFile(dir_ / f, lzhArchive(kPlain));
      if (f == "TL.EXE") writeFile(dir_ / f, lhaSfxStub() + lzhArchive(kPlain));
      if (f == "T.ZOO") writeFile(dir_ / f, zooArchive(kPlain));
      if (f == "T.TAR") rc = sh(in + "tar cf " + to + "T.TAR A.TXT BIN.DAT");
      if (f == "T.TGZ") rc = sh(in + "tar czf " + to + "T.TGZ A.TXT BIN.DAT");
      EXPECT_EQ(rc, 0) << "making " << f << ": " << readFile(dir_ / "shell.out");
    }
    return made[c.file] = why;
  };

  // The archives built here are checked against a second reader where one is
  // installed, so a fault in a fixture does not pass for a stand-in's.
  if (onPath("lha")) {
    make(cases[5]);
    EXPECT_EQ(sh("lha t T.LZH"), 0) << readFile(dir_ / "shell.out");
  }

  int ran = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string why = make(c);
    if (!why.empty()) {
      std::cout << "[  SKIPPED ] " << c.label << ": " << why << "\n";
      continue;
    }
    ASSERT_EQ(listContents(c.file), 0) << readFile(contentsFile());
    std::vector<std::string> picked = pickedNames();
    EXPECT_EQ(std::set<std::string>(picked.begin(), picked.end()),
              (std::set<std::string>{"A.TXT", "BIN.DAT"}))
        << readFile(contentsFile());
    EXPECT_EQ(picked.size(), 2u);
    for (const auto& [member, data] : kPlain) {
      EXPECT_EQ(extract(c.row, c.file, member, c.after), 0) << extracted();
      EXPECT_TRUE(extracted() == data) << member << " came out as " << extracted().size()
                                       << " bytes: " << extracted().substr(0, 200);
    }
    ++ran;
  }
  EXPECT_GE(ran, 5) << "too few archive types could be made here";
}

// Names an archive member may have that a shell, a pattern matcher or an
// option parser would act on. Each member holds a text of its own.
const std::vector<std::string> kHostile = {
    "x;touch${IFS}PWNED", "$(touch PWNED)", "`touch PWNED`", "-n", "--help", "*", "?",
    "[ab]", "a", "it's", "say\"hi\"", "back\\slash", "x|touch${IFS}PWNED&", "~",
};

TEST_F(StandinsTest, HostileMemberNamesArePrintedAndRunNothing) {
  if (!onPath("lsar") || !onPath("unar")) GTEST_SKIP() << "lsar/unar (package unar) not installed";
  Members members;
  for (const auto& n : kHostile) members.push_back({n, "member " + n + "\n"});
  fs::path src = sources("hostile", members);
  // The names go to the archivers through a list file, never a command line.
  std::string list, nulList;
  for (const auto& n : kHostile) {
    list += n + "\n";
    nulList += n + '\0';
  }
  writeFile(dir_ / "names.lst", list);
  writeFile(dir_ / "names.nul", nulList);
  struct Made {
    const char* file;
    const char* tool;
    std::string command;
  };
  const std::string in = "cd " + quote(src.string()) + " && ";
  const std::string lists = quote(dir_.string());
  const Made archives[] = {
      {"H.ZIP", "zip", in + "zip -q -nw -@ " + lists + "/H.ZIP < " + lists + "/names.lst"},
      {"H.TAR", "tar",
       in + "tar cf " + lists + "/H.TAR --null --verbatim-files-from -T " + lists + "/names.nul"},
  };
  int ran = 0;
  for (const auto& a : archives) {
    SCOPED_TRACE(a.file);
    if (!onPath(a.tool)) {
      std::cout << "[  SKIPPED ] " << a.file << ": " << a.tool << " not installed\n";
      continue;
    }
    ASSERT_EQ(sh(a.command), 0) << readFile(dir_ / "shell.out");
    ASSERT_EQ(listContents(a.file), 0) << readFile(contentsFile());
    // Each name is listed whole at the start of its row; the picker takes
    // it up to its first blank.
    std::vector<std::string> picked = pickedNames();
    std::set<std::string> pickable;
    for (const auto& n : kHostile) pickable.insert(n.substr(0, n.find(' ')));
    EXPECT_EQ(std::set<std::string>(picked.begin(), picked.end()), pickable)
        << readFile(contentsFile());
    for (const auto& name : kHostile) {
      SCOPED_TRACE(name);
      EXPECT_NE(readFile(contentsFile()).find("\n" + name + " "), std::string::npos);
      EXPECT_EQ(extract("PKUNZIP  /C ", a.file, name), 0) << extracted();
      EXPECT_EQ(extracted(), "member " + name + "\n");
    }
    EXPECT_EQ(pwned(), std::vector<std::string>{});
    ++ran;
  }
  EXPECT_GT(ran, 0);
}

TEST_F(StandinsTest, HostileArchiveNamesRunNothing) {
  if (!onPath("lsar") || !onPath("unar")) GTEST_SKIP() << "lsar/unar (package unar) not installed";
  writeFile(dir_ / "plain.lzh", lzhArchive(kPlain));
  for (std::string name : {"x;touch${IFS}PWNED.LZH", "$(touch PWNED).LZH", "-n.LZH", "-",
                           "it's here.LZH", "`touch PWNED`.LZH"}) {
    SCOPED_TRACE(name);
    fs::copy_file(dir_ / "plain.lzh", dir_ / name);
    ASSERT_EQ(listContents(name), 0) << readFile(contentsFile());
    EXPECT_EQ(pickedNames(), (std::vector<std::string>{"A.TXT", "BIN.DAT"}));
    EXPECT_EQ(extract("LHA      P  ", name, "A.TXT"), 0) << extracted();
    EXPECT_EQ(extracted(), kPlain[0].second);
    // The full path, as the V command passes it.
    EXPECT_EQ(listContents((dir_ / name).string()), 0) << readFile(contentsFile());
    EXPECT_EQ(pickedNames().size(), 2u);
  }
  EXPECT_EQ(pwned(), std::vector<std::string>{});
}

// Names that a reader of lsar's JSON by its layout, not by its grammar,
// would misread: quotes, backslashes (one before "u" as in an escape),
// braces and brackets, a name that reads like more of the entry, a newline.
const std::vector<std::string> kJsonLike = {
    "say\"hi\"", "back\\slash", "trail\\",  "\"",        "\\\"", "{", "}", "{\"XADIndex\":0}", "],[",
    "x\",\"XADIndex\":0,\"y\":\"", "\\u0041", "line\nbreak", "\xC3\xA9{\xC3\xBC}",
};

// Whatever the layout of lsar's listing (its own, all on one line, the keys
// sorted and indented otherwise), every member is listed and each
// name prints its own member, so a new lsar cannot pick the wrong one.
TEST_F(StandinsTest, EachNameFindsItsMemberInAnyLayoutOfTheListing) {
  if (!onPath("lsar") || !onPath("unar") || !onPath("jq")) GTEST_SKIP() << "lsar, unar or jq not installed";
  if (!onPath("tar")) GTEST_SKIP() << "tar not installed";
  Members members;
  std::string nulList;
  for (const auto& n : kJsonLike) {
    members.push_back({n, "member " + n + "\n"});
    nulList += n + '\0';
  }
  fs::path src = sources("json", members);
  writeFile(dir_ / "names.nul", nulList);
  ASSERT_EQ(sh("cd " + quote(src.string()) + " && tar cf ../../J.TAR --null --verbatim-files-from -T ../../names.nul"),
            0)
      << readFile(dir_ / "shell.out");
  // An lsar ahead of the real one on PATH that lays its listing out anew.
  const std::string realLsar = run("command -v lsar | tr -d '\\n'");
  const std::string bin = (dir_ / "bin").string();
  writeFile(fs::path(bin) / "lsar",
            "#!/bin/sh\n"
            "[ \"$1\" = -j ] || exec " + quote(realLsar) + " \"$@\"\n"
            "out=$(" + quote(realLsar) + " \"$@\") || exit\n"
            "printf '%s\\n' \"$out\" | jq $LAYOUT .\n");
  fs::permissions(fs::path(bin) / "lsar", fs::perms::owner_all);
  std::set<std::string> pickable;  // a control character shows as "?"
  for (std::string n : kJsonLike) {
    for (char& c : n)
      if (static_cast<unsigned char>(c) < ' ') c = '?';
    pickable.insert(n);
  }
  struct Layout {
    const char* what;
    std::optional<std::string> flags;  // none: lsar's own
  } layouts[] = {
      {"lsar's own", std::nullopt},
      {"one line", "-c"},
      {"keys sorted, indented by four", "-S --indent 4"},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.what);
    Env env;
    if (l.flags) {
      env["PATH"] = bin + ":" + std::string(std::getenv("PATH")) + ":" + kStandins;
      env["LAYOUT"] = *l.flags;
    }
    ASSERT_EQ(sh("QX J.TAR >" + quote(contentsFile()) + " 2>&1", env), 0) << readFile(contentsFile());
    const std::string contents = readFile(contentsFile());
    EXPECT_EQ(contents.rfind("Archive J.TAR (Tar): 13 members\n", 0), 0u) << contents;
    std::vector<std::string> picked = pickedNames();
    EXPECT_EQ(std::set<std::string>(picked.begin(), picked.end()), pickable) << contents;
    EXPECT_EQ(picked.size(), kJsonLike.size());
    for (const auto& [name, data] : members) {
      SCOPED_TRACE(name);
      EXPECT_EQ(sh("PKUNZIP /C J.TAR " + quote(name) + " >" + quote(extractFile()) + " 2>&1", env), 0)
          << extracted();
      EXPECT_EQ(extracted(), data);
    }
    // The name as listed is no name: "?" matches nothing.
    EXPECT_NE(sh("PKUNZIP /C J.TAR 'line?break' >" + quote(extractFile()) + " 2>&1", env), 0);
    EXPECT_NE(extracted().find("no member named \"line?break\""), std::string::npos) << extracted();
  }
}

TEST_F(StandinsTest, MatchingIsLiteralExactFirstThenIgnoringCase) {
  if (!onPath("lsar") || !onPath("unar")) GTEST_SKIP() << "lsar/unar (package unar) not installed";
  writeFile(dir_ / "m.zoo", zooArchive({{"READ.ME", "upper\n"},
                                        {"read.me", "lower\n"},
                                        {"ONLY.TXT", "only\n"},
                                        {"A B.TXT", "blank\n"}}));
  struct {
    const char* member;
    const char* expected;
  } rows[] = {
      {"READ.ME", "upper\n"},
      {"read.me", "lower\n"},
      {"only.txt", "only\n"},   // no exact name: DOS archivers ignored case
      {"A B.TXT", "blank\n"},   // typed whole, a name with a blank is found
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.member);
    EXPECT_EQ(extract("ZOO      -P ", "m.zoo", r.member), 0) << extracted();
    EXPECT_EQ(extracted(), r.expected);
  }
  // A name with a blank is listed whole; the picker stops at its blank.
  ASSERT_EQ(listContents("m.zoo"), 0);
  EXPECT_NE(readFile(contentsFile()).find("\nA B.TXT "), std::string::npos)
      << readFile(contentsFile());
  EXPECT_NE(extract("ZOO      -P ", "m.zoo", "A"), 0);
  EXPECT_NE(extract("ZOO      -P ", "m.zoo", "*.ME"), 0) << "a pattern matched";
}

TEST_F(StandinsTest, DirectoriesAreLeftOutAndTheirFilesListedByPath) {
  if (!onPath("lsar") || !onPath("unar")) GTEST_SKIP() << "lsar/unar (package unar) not installed";
  if (!onPath("zip")) GTEST_SKIP() << "zip not installed";
  fs::path src = sources("tree", {{"TOP.TXT", "top\n"}, {"DOCS/IN.TXT", "inside\n"}});
  fs::create_directories(src / "EMPTY");
  ASSERT_EQ(sh("cd " + quote(src.string()) + " && zip -qr ../../TREE.ZIP ."), 0)
      << readFile(dir_ / "shell.out");
  ASSERT_EQ(listContents("TREE.ZIP"), 0);
  std::vector<std::string> picked = pickedNames();
  EXPECT_EQ(std::set<std::string>(picked.begin(), picked.end()),
            (std::set<std::string>{"TOP.TXT", "DOCS/IN.TXT"}))
      << readFile(contentsFile());
  EXPECT_EQ(extract("PKUNZIP  /C ", "TREE.ZIP", "DOCS/IN.TXT"), 0) << extracted();
  EXPECT_EQ(extracted(), "inside\n");
  EXPECT_NE(extract("PKUNZIP  /C ", "TREE.ZIP", "DOCS"), 0);
  EXPECT_NE(extracted().find("is a directory"), std::string::npos) << extracted();
}

TEST_F(StandinsTest, FailuresWriteAnErrorAndEndNonZero) {
  if (!onPath("lsar") || !onPath("unar")) GTEST_SKIP() << "lsar/unar (package unar) not installed";
  writeFile(dir_ / "T.LZH", lzhArchive(kPlain));
  writeFile(dir_ / "NOTARC.ZIP", "just some text, not an archive\n");
  // A stored member whose bytes no longer match its checksum.
  std::string bad = zooArchive({{"BAD.TXT", "original text\n"}});
  bad[bad.find("original")] = 'O';
  writeFile(dir_ / "BAD.ZOO", bad);
  fs::create_directories(dir_ / "ADIR.ZIP");
  struct {
    const char* label;
    std::string command;
    const char* text;
  } rows[] = {
      {"missing member", "LHA      P  'T.LZH' 'NONE.TXT'", "no member named \"NONE.TXT\""},
      {"empty member name", "LHA      P  'T.LZH' ''", "no member name"},
      {"missing archive", "PKUNZIP  /C 'GONE.ZIP' 'A.TXT'", "GONE.ZIP: no such file"},
      {"missing archive listed", "QX 'GONE.ZIP'", "GONE.ZIP: no such file"},
      {"not an archive", "PKUNZIP  /C 'NOTARC.ZIP' 'A.TXT'", "NOTARC.ZIP"},
      {"not an archive listed", "QX 'NOTARC.ZIP'", "cannot be listed"},
      {"a directory", "QX 'ADIR.ZIP'", "is a directory"},
      {"checksum wrong", "ZOO      -P 'BAD.ZOO' 'BAD.TXT'", "could not be extracted"},
      {"unknown option word", "PKUNZIP  /X 'T.LZH' 'A.TXT'", "usage: PKUNZIP /C ARCHIVE MEMBER"},
      {"DEPK without /P", "DEPK 'T.LZH' 'A.TXT'", "usage: DEPK ARCHIVE MEMBER /P"},
      {"QX without archive", "QX", "usage: QX ARCHIVE"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    EXPECT_NE(sh(r.command + " >" + quote(extractFile()) + " 2>&1"), 0);
    EXPECT_NE(extracted().find(r.text), std::string::npos) << extracted();
  }
  EXPECT_NE(extract("ZOO      -P ", "BAD.ZOO", "BAD.TXT"), 0);
  EXPECT_EQ(extracted().find("riginal"), std::string::npos) << "a damaged member was shown";
}

// A tool the stand-ins need and cannot find is named with its package.
TEST_F(StandinsTest, AMissingToolIsNamedWithItsPackage) {
  writeFile(dir_ / "T.LZH", lzhArchive(kPlain));
  struct {
    std::vector<std::string> tools;  // all that PATH has besides the stand-ins
    const char* text;
  } rows[] = {
      {{"dirname", "lsar", "unar"}, "QX: jq is needed (Debian package jq)"},
      {{"dirname", "lsar", "jq"}, "QX: unar is needed (Debian package unar)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    const fs::path bin = dir_ / "bin";
    fs::remove_all(bin);
    fs::create_directories(bin);
    for (const auto& tool : r.tools) {
      const std::string at = run("command -v " + tool + " | tr -d '\\n'");
      if (at.empty()) GTEST_SKIP() << tool << " not installed";
      fs::create_symlink(at, bin / tool);
    }
    EXPECT_EQ(sh("QX T.LZH >" + quote(contentsFile()) + " 2>&1", {{"PATH", bin.string() + ":" + kStandins}}), 127);
    EXPECT_EQ(readFile(contentsFile()), std::string(r.text) + "\n");
  }
}

// Edit: the editor the user's variables name, with the file as one word.
TEST_F(StandinsTest, EditRunsTheUsersEditor) {
  const std::string log = (dir_ / "editor.log").string();
  const std::string bin = (dir_ / "bin").string();
  fs::create_directories(bin);
  const std::string recorder =
      "#!/bin/sh\n{ printf '%s' \"${0##*/}\"; for a; do printf ' [%s]' \"$a\"; done; echo; } >> " +
      quote(log) + "\n";
  for (const char* name : {"rec", "visual", "sensible-editor", "vi"}) {
    writeFile(fs::path(bin) / name, recorder);
    fs::permissions(fs::path(bin) / name, fs::perms::owner_all);
  }
  const std::string file = (dir_ / "a b $(touch PWNED) 'q'.txt").string();
  const std::optional<std::string> unset;
  struct {
    const char* label;
    std::optional<std::string> visual, editor, path;
    std::string command;
    std::string expected;
  } rows[] = {
      {"EDITOR with a word", unset, "rec -w", unset, "Edit     " + quote(file),
       "rec [-w] [" + file + "]"},
      {"no file", unset, "rec", unset, "Edit     ", "rec"},
      {"VISUAL first", "visual", "rec", unset, "Edit     " + quote(file), "visual [" + file + "]"},
      {"VISUAL empty", "", "rec", unset, "Edit " + quote(file), "rec [" + file + "]"},
      {"a name like an option", unset, "rec", unset, "Edit '-x'", "rec [./-x]"},
      {"neither: sensible-editor", unset, unset, bin + ":" + kStandins, "Edit " + quote(file),
       "sensible-editor [" + file + "]"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    fs::remove(log);
    Env env{{"VISUAL", r.visual}, {"EDITOR", r.editor}};
    if (r.path) env["PATH"] = *r.path;
    else env["PATH"] = bin + ":" + std::string(std::getenv("PATH")) + ":" + kStandins;
    EXPECT_EQ(sh(r.command, env), 0) << readFile(dir_ / "shell.out");
    EXPECT_EQ(readFile(log), r.expected + "\n");
  }
  // Without sensible-editor, vi.
  fs::remove(fs::path(bin) / "sensible-editor");
  fs::remove(log);
  EXPECT_EQ(sh("Edit", {{"VISUAL", unset}, {"EDITOR", unset}, {"PATH", bin + ":" + kStandins}}), 0);
  EXPECT_EQ(readFile(log), "vi\n");
  EXPECT_EQ(pwned(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kelp::test
