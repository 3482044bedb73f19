#include "platform/serial_line.h"

#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>

namespace kelp {

uint16_t setUpSerialLine(const Files& files, int handle) {
  const int fd = files.hostFd(handle);
  if (fd < 0) return err::InvalidHandle;
  struct termios t;
  if (::tcgetattr(fd, &t) != 0) return errno == ENOTTY ? err::AccessDenied : errorFromErrno(errno);
  // Denied to others while it is open, as far as they ask.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return err::SharingViolation;
  ::cfmakeraw(&t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, B1200);
  ::cfsetospeed(&t, B1200);
  if (::tcsetattr(fd, TCSANOW, &t) != 0) return errorFromErrno(errno);
  // A pseudo-terminal has no modem lines: DTR is raised where there is one.
  int dtr = TIOCM_DTR;
  ::ioctl(fd, TIOCMBIS, &dtr);
  return err::None;
}

}  // namespace kelp
