// The modem dialer with a pseudo-terminal pair standing in for the modem:
// KELP_COM1 names the slave side, the test reads what reaches the master.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "harness.h"

namespace kelp::test {
namespace {

class Modem {
 public:
  Modem() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    path = ptsname(master_);
    // Held open here too, so the master never sees the last close.
    slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~Modem() {
    if (slave >= 0) close(slave);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return master_ >= 0 && slave >= 0; }
  // What the program sent, once n bytes have come (or after a time-out).
  std::string take(size_t n) { return read(n, 5000); }
  // Whatever else comes within a moment: nothing, when the program sent
  // only what was taken.
  std::string rest() { return read(SIZE_MAX, 100); }

  // The modem answers: bytes for the program to read.
  void say(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Bytes said and not yet read by the program.
  int unread() const {
    int n = -1;
    ioctl(slave, FIONREAD, &n);
    return n;
  }
  // Until n bytes are there to read (false on time-out).
  bool waitUnread(int n) const {
    for (int i = 0; i < 5000; ++i) {
      if (unread() == n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  std::string path;
  int slave = -1;

 private:
  std::string read(size_t n, int ms) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[256];
      const ssize_t r = ::read(master_, buf, std::min(sizeof buf, n - got.size()));
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
    return got;
  }
  int master_ = -1;
};

const std::string Prefix = "ATE0M1DT,";
const std::string DialLine = "Dialing:   ESC=Cancel  ENTER=Return  Spacebar=reDial";
const std::string Parenthesised = "(555) 123-4567 Office";

struct DialRun : ProgramRun {
  DialRun(const TempDir& dir, const Modem& modem, const std::string& text,
          OptionBlock::Image image = OptionBlock::defaults()) {
    dir.write("phones.txt", text);
    fake.system.env["KELP_COM1"] = modem.path;
    start("phones.txt", image);
  }
};

const std::string Phones = Parenthesised + "\nCall Bob\n555-0100\n";

TEST(Dialer, DialsTheParenthesisedNumberAndKeepsThePortForTheNext) {
  TempDir dir;
  Modem modem;
  ASSERT_TRUE(modem.ok());
  DialRun run(dir, modem, Phones);
  run.keys("ctrl-T");
  EXPECT_EQ(run.row(25), "Move cursor to start of telephone number. Press ENTER to select.");
  EXPECT_EQ(run.fake.console.cursorRow(), 1);  // the first text row
  EXPECT_EQ(run.fake.console.cursorCol(), 0);
  run.keys("Enter");
  // The 15 characters up to the letter, the blank after the digits too.
  EXPECT_EQ(modem.take(Prefix.size() + 16), Prefix + "(555) 123-4567 \r");
  EXPECT_EQ(modem.rest(), "");
  EXPECT_EQ(run.fake.system.sleeps, std::vector<unsigned>{495});
  EXPECT_EQ(run.row(25), DialLine + std::string(1, ' ') + Parenthesised);
  EXPECT_EQ(run.bytes(25).size(), 80u);

  // The line as the port was set.
  termios t{};
  ASSERT_EQ(tcgetattr(modem.slave, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B1200);
  EXPECT_EQ(cfgetispeed(&t), B1200);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_TRUE(t.c_cflag & CREAD);
  EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | IXANY));
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(t.c_oflag & OPOST);
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);

  // ENTER: back to viewing with the call up.
  run.keys("Enter");
  EXPECT_TRUE(run.k().dialer.portOpen());
  EXPECT_EQ(run.row(25).rfind("Command", 0), 0u);
  // Another number on the port as it is: not set up again.
  cfsetospeed(&t, B9600);
  ASSERT_EQ(tcsetattr(modem.slave, TCSANOW, &t), 0);
  run.keys("ctrl-T Down Down Enter");
  // The cleared cells after the text hold the fill character, a zero
  // byte, which ends the number.
  EXPECT_EQ(modem.take(Prefix.size() + 9), Prefix + "555-0100\r");
  ASSERT_EQ(tcgetattr(modem.slave, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B9600);
  run.keys("Enter");
  EXPECT_TRUE(run.k().dialer.portOpen());
  // The program's end closes it.
  run.keys("F10");
  EXPECT_TRUE(run.ended());
  EXPECT_FALSE(run.k().dialer.portOpen());
}

TEST(Dialer, ALetterRedialsAndOtherKeys) {
  TempDir dir;
  Modem modem;
  ASSERT_TRUE(modem.ok());
  DialRun run(dir, modem, Phones);
  // On a letter: no number, the prefix and CR.
  run.keys("ctrl-T Down Enter");
  EXPECT_EQ(modem.take(Prefix.size() + 1), Prefix + "\r");
  // Other keys wait on; space twice dials twice more, each after the pause.
  run.keys("x F1 Down");
  EXPECT_EQ(run.row(25).rfind("Dialing:", 0), 0u);
  run.keys("Space Space");
  EXPECT_EQ(modem.take(2 * (Prefix.size() + 1)), Prefix + "\r" + Prefix + "\r");
  EXPECT_EQ(modem.rest(), "");
  EXPECT_EQ(run.fake.system.sleeps, (std::vector<unsigned>{495, 495, 495}));
  run.keys("Enter");
  EXPECT_EQ(run.row(25).rfind("Command", 0), 0u);
}

TEST(Dialer, EachWaitAtTheDiallingLineReadsUpTo80BytesOfTheAnswer) {
  TempDir dir;
  Modem modem;
  ASSERT_TRUE(modem.ok());
  DialRun run(dir, modem, Phones);
  run.keys("ctrl-T Enter");
  modem.take(Prefix.size() + 16);
  modem.say(std::string(100, 'K'));
  ASSERT_TRUE(modem.waitUnread(100));
  // The redial's wait reads 80 and lets them go; another key's wait the rest.
  run.keys("Space");
  EXPECT_EQ(modem.take(Prefix.size() + 16), Prefix + "(555) 123-4567 \r");
  EXPECT_EQ(modem.unread(), 20);
  run.keys("x");
  EXPECT_EQ(modem.unread(), 0);
  EXPECT_EQ(run.row(25).rfind("Dialing:", 0), 0u);
  EXPECT_EQ(modem.rest(), "");  // nothing of the answer is sent back
}

TEST(Dialer, TheScreenTextRunsOnIntoTheNextRow) {
  TempDir dir;
  Modem modem;
  ASSERT_TRUE(modem.ok());
  DialRun run(dir, modem, std::string(76, 'a') + "5551\n234 x\n");
  // Tab eight columns at a time, then one by one to column 76.
  run.keys("ctrl-T Tab Tab Tab Tab Tab Tab Tab Tab Tab Right Right Right Right");
  EXPECT_EQ(run.fake.console.cursorCol(), 76);
  run.keys("Enter");
  EXPECT_EQ(modem.take(Prefix.size() + 9), Prefix + "5551234 \r");
}

TEST(Dialer, StartsOnTheFoundTextWhileItIsInTheWindow) {
  struct Case {
    const char* what;
    int down;  // rows the found line lies below the top line
    std::string keys;
    int row, col;
  };
  const Case cases[] = {
      {"the top line", 0, "", 1, 19},
      {"scrolled right by 10 columns", 5, "Right", 6, 9},
      {"the last text row", 22, "", 23, 19},
      {"below the window", 23, "", 1, 0},  // the first text row
      {"above the window", -1, "", 1, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Modem modem;
    ASSERT_TRUE(modem.ok());
    DialRun run(dir, modem, numberedLines(40) + "call the office at 4567 now\n" + numberedLines(40));
    run.keys("F \"4567\" Enter");
    ASSERT_EQ(run.k().found.line, 41u);
    // One line at a time until the found line is that far down.
    for (int d = static_cast<int>(run.k().found.line - run.k().lines.top); d != c.down; d += d < c.down ? 1 : -1)
      run.keys(d < c.down ? "Up" : "Down");
    run.keys(c.keys);
    ASSERT_EQ(run.k().lines.top, 41u - static_cast<uint32_t>(c.down)) << c.what;
    run.keys("ctrl-T");
    EXPECT_EQ(run.fake.console.cursorRow(), c.row) << c.what;
    EXPECT_EQ(run.fake.console.cursorCol(), c.col) << c.what;
    // Esc: nothing is opened, the viewer is shown again.
    run.keys("Esc");
    EXPECT_FALSE(run.k().dialer.portOpen());
    EXPECT_EQ(run.row(25).rfind("Command", 0), 0u) << c.what;
  }
}

TEST(Dialer, TheHangUpQuestion) {
  struct Case {
    std::string answer;
    bool yes;
  };
  const Case cases[] = {{"y", true}, {"Y", true}, {"s", true}, {"S", true},
                        {"n", false}, {"N", false}, {"Esc", false}};
  for (const Case& c : cases) {
    TempDir dir;
    Modem modem;
    ASSERT_TRUE(modem.ok());
    DialRun run(dir, modem, Phones);
    run.keys("ctrl-T Enter");
    modem.take(Prefix.size() + 16);
    // Esc at the dialling line asks; other keys are echoed and asked again.
    run.keys("Esc");
    EXPECT_EQ(run.row(25), "Disconnect modem?     (y/n)");
    EXPECT_EQ(run.fake.console.cursorCol(), 21);
    run.keys("q");
    EXPECT_EQ(run.bytes(25).substr(0, 27), "Disconnect modem?    q(y/n)");
    run.keys(c.answer);
    EXPECT_EQ(run.k().dialer.portOpen(), !c.yes) << c.answer;
    EXPECT_EQ(modem.rest(), c.yes ? "ATH0Z\r" : "") << c.answer;
    EXPECT_EQ(run.row(25).rfind("Command", 0), 0u) << c.answer;
  }
}

TEST(Dialer, HangUpWithThePortClosedOpensItSendsAndClosesIt) {
  // The settings' own strings: a prefix up to its first blank, a hang-up
  // string without a CR sent whole with one added.
  OptionBlock::Image image = OptionBlock::defaults();
  std::memcpy(&image[OptionBlock::DialPrefix], "ATDP T", 6);
  std::memcpy(&image[OptionBlock::HangUp], "+++ATH0Z!", 9);
  TempDir dir;
  Modem modem;
  ASSERT_TRUE(modem.ok());
  DialRun run(dir, modem, Phones, image);
  run.keys("BS");
  EXPECT_EQ(run.row(25), "Disconnect modem?     (y/n)");
  run.keys("y");
  EXPECT_EQ(modem.take(10), "+++ATH0Z!\r");
  EXPECT_FALSE(run.k().dialer.portOpen());
  // Opened again by the next dial.
  run.keys("ctrl-T Enter");
  EXPECT_EQ(modem.take(20), "ATDP(555) 123-4567 \r");
  EXPECT_EQ(modem.rest(), "");
}

TEST(Dialer, APortThatCannotBeOpenedBeepsOnceAndSendsNothing) {
  TempDir dir;
  const std::string notATerminal = dir.write("plain-file", "");
  for (const std::string& port : {dir.path() + "/no-such-port", notATerminal}) {
    for (const char* keys : {"ctrl-T Enter", "BS y"}) {
      ProgramRun run;
      dir.write("phones.txt", Phones);
      run.fake.system.env["KELP_COM1"] = port;
      run.start("phones.txt");
      const int beeps = run.fake.system.beeps;
      run.keys(keys);
      EXPECT_EQ(run.fake.system.beeps, beeps + 1) << port << " " << keys;
      EXPECT_TRUE(run.fake.system.sleeps.empty()) << keys;  // no dialling began
      EXPECT_FALSE(run.k().dialer.portOpen());
      EXPECT_EQ(run.row(25).rfind("Command", 0), 0u) << keys;
      EXPECT_EQ(TempDir::read(notATerminal), "");
    }
  }
}

TEST(Dialer, APortLockedByAnotherProgramIsInUse) {
  TempDir dir;
  Modem modem;
  ASSERT_TRUE(modem.ok());
  const int other = open(modem.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  DialRun run(dir, modem, Phones);
  const int beeps = run.fake.system.beeps;
  run.keys("ctrl-T Enter");
  EXPECT_EQ(run.fake.system.beeps, beeps + 1);
  EXPECT_FALSE(run.k().dialer.portOpen());
  EXPECT_EQ(modem.rest(), "");
  // Free again: the next dial goes out.
  close(other);
  run.keys("ctrl-T Enter");
  EXPECT_EQ(modem.take(Prefix.size() + 16), Prefix + "(555) 123-4567 \r");
}

TEST(Dialer, NumberLength) {
  struct Case {
    std::string text;
    size_t length;
  };
  const Case cases[] = {{"(555) 123-4567 Office", 15}, {"Bob", 0}, {"#12-3x", 5},
                        {std::string(70, '7'), 64}, {"", 0}, {std::string("12\0" "3", 4), 2}};
  for (const Case& c : cases) {
    std::span<const uint8_t> s(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size());
    EXPECT_EQ(Dialer::numberLength(s), c.length) << c.text;
  }
}

}  // namespace
}  // namespace kelp::test
