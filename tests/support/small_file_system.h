// A full disk, made to order: a folder with a tmpfs of a given size mounted on it in the view of
// one child process (a mount namespace of its own, so nothing else on the system sees it and
// nothing stays mounted), where writes beyond the size fail with ENOSPC as on a full disk.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace vxtest {

// The exit code of RunWithSmallFileSystem when the system refuses the mount.
constexpr int kNoSmallFileSystem = 77;
constexpr const char* kNoSmallFileSystemReason =
    "a tmpfs cannot be mounted here (it needs a private mount namespace and CAP_SYS_ADMIN)";

// Runs body in a child process that sees folder as an empty tmpfs of bytes, and returns body's
// result as the child's exit code (0 to 255), kNoSmallFileSystem when the mount could not be
// made, or -1 when the child did not exit.
inline int RunWithSmallFileSystem(const std::filesystem::path& folder, size_t bytes,
                                  const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    const bool mounted = unshare(CLONE_NEWNS) == 0 &&
                         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                         mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted) _exit(kNoSmallFileSystem);
    const int result = body();
    std::fflush(nullptr);
    _exit(result);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace vxtest
