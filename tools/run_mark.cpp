#include "tools/run_mark.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace cli {

namespace {

constexpr size_t kBootDigits = 12;

// The start time of a process, field 22 of /proc/PID/stat (after the name, which may hold
// spaces and parentheses, so counted from the last ')'). Nothing when there is no such
// process; errno then says why.
std::optional<uint64_t> StartTime(int64_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[1024];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  const int error = errno;
  ::close(fd);
  errno = error;
  if (n <= 0) return std::nullopt;
  const std::string line(text, static_cast<size_t>(n));
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  // State is field 3; the start time is 19 fields later.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
  }
  return std::nullopt;
}

std::string BootId() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id, digits;
  std::getline(in, id);
  for (char c : id) {
    if (std::isxdigit(static_cast<unsigned char>(c)) && digits.size() < kBootDigits)
      digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return digits.size() == kBootDigits ? digits : std::string();
}

// The inode number of this process's process-id namespace: "pid:[4026531836]".
uint64_t PidNamespace() {
  char link[64] = {};
  const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
  if (n <= 0) return 0;
  const char* open = std::strchr(link, '[');
  return open != nullptr ? std::strtoull(open + 1, nullptr, 10) : 0;
}

// Reads an unsigned decimal number after the letter tag at text[at]; advances at.
bool ReadField(const std::string& text, size_t& at, char tag, uint64_t& value) {
  if (at >= text.size() || text[at] != tag) return false;
  size_t end = ++at;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  if (end == at || end - at > 20) return false;
  value = std::strtoull(text.substr(at, end - at).c_str(), nullptr, 10);
  at = end;
  return true;
}

}  // namespace

std::string RunMark::Text() const {
  return "p" + std::to_string(pid) + "s" + std::to_string(start) + "b" + boot + "n" +
         std::to_string(pidNamespace);
}

std::optional<RunMark> RunMark::Own() {
  static const std::optional<RunMark> own = []() -> std::optional<RunMark> {
    RunMark mark;
    mark.pid = ::getpid();
    const std::optional<uint64_t> start = StartTime(mark.pid);
    mark.boot = BootId();
    mark.pidNamespace = PidNamespace();
    if (!start || mark.boot.empty() || mark.pidNamespace == 0) return std::nullopt;
    mark.start = *start;
    return mark;
  }();
  return own;
}

std::optional<RunMark> RunMark::FromName(const std::string& name, const std::string& prefix) {
  if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  RunMark mark;
  size_t at = prefix.size();
  uint64_t pid = 0;
  if (!ReadField(name, at, 'p', pid) || pid == 0 || pid > INT32_MAX ||
      !ReadField(name, at, 's', mark.start))
    return std::nullopt;
  mark.pid = static_cast<int64_t>(pid);
  if (at + 1 + kBootDigits > name.size() || name[at] != 'b') return std::nullopt;
  mark.boot = name.substr(at + 1, kBootDigits);
  at += 1 + kBootDigits;
  if (!ReadField(name, at, 'n', mark.pidNamespace)) return std::nullopt;
  if (at >= name.size() || name[at] != '-') return std::nullopt;
  return mark;
}

bool RunMark::ProcessGone() const {
  const std::optional<RunMark> own = Own();
  if (!own || boot != own->boot || pidNamespace != own->pidNamespace) return false;
  errno = 0;
  const std::optional<uint64_t> running = StartTime(pid);
  if (running) return *running != start;
  // Only a process that is not there at all is gone; /proc refusing to say is no answer.
  return errno == ENOENT;
}

}  // namespace cli
