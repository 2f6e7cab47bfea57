// Files and folders that cannot be written, even by root (who ignores permissions): a folder
// mounted read-only in the view of one child process, or a file with the immutable attribute.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace vxtest {

// The exit code of RunWithReadOnlyFolder when the system refuses the mount.
constexpr int kNoReadOnlyMount = 77;
constexpr const char* kNoReadOnlyMountReason =
    "read-only bind mounts are not available here (they need a private mount namespace and "
    "CAP_SYS_ADMIN)";

// Runs body in a child process that sees folder as a read-only bind mount of itself, in a mount
// namespace of its own, so that nothing else on the system sees the change and nothing is left
// mounted. Returns body's result as the child's exit code (0 to 255), kNoReadOnlyMount when the
// mount could not be made, or -1 when the child did not exit.
inline int RunWithReadOnlyFolder(const std::filesystem::path& folder,
                                 const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const char* path = folder.c_str();
    const bool mounted =
        unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount(path, path, nullptr, MS_BIND, nullptr) == 0 &&
        mount(nullptr, path, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0 &&
        access(path, W_OK) != 0;
    if (!mounted) _exit(kNoReadOnlyMount);
    const int result = body();
    std::fflush(nullptr);
    _exit(result);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Sets the immutable attribute of path for its lifetime. Held() is false when the file system
// or the user cannot set it.
class ImmutableFile {
 public:
  explicit ImmutableFile(const std::filesystem::path& path) : path_(path) { held_ = Set(true); }
  ~ImmutableFile() {
    if (held_) Set(false);
  }
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;

  bool Held() const { return held_; }
  static constexpr const char* kUnavailable =
      "the immutable attribute cannot be set here (it needs CAP_LINUX_IMMUTABLE and a file "
      "system that keeps it)";

 private:
  bool Set(bool on) {
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
  }

  std::filesystem::path path_;
  bool held_ = false;
};

}  // namespace vxtest
