/*
 * Finds a program by walking a PATH-like list and passes the permissions of one file on to an open
 * handle, asking the host through stat, access and fchmod. Failures of the permission copy come
 * back as error codes made from errno.
 */
#include "platform/executable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kelp {

std::string searchPath(const std::string& name, const std::string& pathValue) {
  size_t at = 0;
  for (;;) {
    const size_t colon = pathValue.find(':', at);
    const std::string dir = pathValue.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    // An empty entry is the current directory.
    const std::string candidate = dir.empty() ? "./" + name : dir + (dir.back() == '/' ? "" : "/") + name;
    struct stat st;
    // Directories often carry execute permission too, so the regular-file test keeps a directory
    // of that name from being returned.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string::npos) return name;
    at = colon + 1;
  }
}

bool isRegularFile(const Files& files, int handle) {
  struct stat st;
  const int fd = files.hostFd(handle);
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

uint16_t copyPermissions(const Files& files, int handle, const std::string& model) {
  // Devices, pipes and handles without a host descriptor count as success and are left untouched.
  if (!isRegularFile(files, handle)) return err::None;
  struct stat st;
  if (::stat(model.c_str(), &st) != 0) return errorFromErrno(errno, model);
  // The umask can only be read by setting it, hence the second call that puts it back. A model of
  // 04775 under umask 022 gives 0755.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The permission bits only: a copy never becomes set-user-ID.
  if (::fchmod(files.hostFd(handle), st.st_mode & 0777 & ~mask) != 0) return errorFromErrno(errno);
  return err::None;
}

}  // namespace kelp
