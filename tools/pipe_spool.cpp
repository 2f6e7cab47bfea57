/*
 * Copies whole streams: standard input into a new private file, and a private file to standard
 * output. Both ways run through CopyAll, which stops at the end of input and retries calls that a
 * signal interrupted. SpoolStandardInput makes the file itself; CopyToStandardOutput needs a
 * folder that was made before.
 */
#include "tools/pipe_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace cli {

namespace {

// Copies everything from one descriptor to another; false with errno set.
bool CopyAll(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than it was given, so the rest is sent again from where it
    // stopped.
    for (ssize_t sent = 0; sent < got;) {
      const ssize_t n = ::write(to, buffer.data() + sent, static_cast<size_t>(got - sent));
      if (n < 0 && errno != EINTR) return false;
      if (n > 0) sent += n;
    }
  }
}

}  // namespace

std::filesystem::path TemporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != 0 ? dir : "/tmp";
}

bool SpoolStandardInput(PrivateFolder& spool, std::string& message) {
  if (!spool.Make(TemporaryFolder(), message)) return false;
  const int fd = ::open(spool.FileName().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  const bool copied = fd >= 0 && CopyAll(STDIN_FILENO, fd);
  // Kept before close, which may change errno.
  const int error = errno;
  // A failing close counts only after a good copy; otherwise the earlier error is the one
  // reported.
  if (fd >= 0 && ::close(fd) != 0 && copied) {
    message = std::string("cannot keep standard input: ") + std::strerror(errno);
    return false;
  }
  if (!copied) message = std::string("cannot read standard input: ") + std::strerror(error);
  return copied;
}

bool CopyToStandardOutput(const PrivateFolder& spool, std::string& message) {
  const int fd = spool.OpenForReading();
  const bool copied = fd >= 0 && CopyAll(fd, STDOUT_FILENO);
  if (!copied) message = std::string("cannot write standard output: ") + std::strerror(errno);
  if (fd >= 0) ::close(fd);
  return copied;
}

}  // namespace cli
