#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/wine_server.h"

namespace kovra {

std::string WineServerRoot() { return "/tmp/.wine-" + std::to_string(::getuid()); }

bool WineServerRunning(const std::string& prefix, const std::string& serverRoot) {
  struct stat st {};
  if (prefix.empty() || ::stat(prefix.c_str(), &st) != 0) return false;
  char name[64];
  std::snprintf(name, sizeof name, "/server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  const std::string folder = serverRoot + name;

  // The server takes a write lock on the first byte of "lock" and keeps it
  // until it exits; the file itself stays behind. Opened read-only and
  // without creating it, so the test disturbs nothing.
  int fd = ::open((folder + "/lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 1;
    // An open-file-description query sees the server's lock and, unlike a
    // process-wide one, also a lock this process might hold.
    int tested = ::fcntl(fd, F_OFD_GETLK, &probe);
    ::close(fd);
    if (tested == 0) return probe.l_type != F_UNLCK;
  }
  struct stat socket {};
  return ::lstat((folder + "/socket").c_str(), &socket) == 0 && S_ISSOCK(socket.st_mode);
}

}  // namespace kovra
