#include "tools/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "tools/run_mark.h"
#include "tools/text_escape.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

constexpr char kFile[] = "part";
constexpr char kPrefix[] = ".vximgio-";

bool Fail(std::string& message, std::string text) {
  message = std::move(text);
  return false;
}

// "what folder: the system's reason", with errno as the failed call left it.
std::string Reason(const char* what, const fs::path& folder) {
  const int error = errno;
  return what + ShownText(folder.string()) + ": " + std::strerror(error);
}

// The name that reaches an open folder through its descriptor, whatever became of its path.
std::string ThroughDescriptor(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool HaveDescriptorNames() {
  static const bool have = ::access("/proc/self/fd", X_OK) == 0;
  return have;
}

// A folder of a killed run: ours by owner, and holding at most the one file a private folder
// holds; anything else in it keeps it where it is.
void RemoveDeadFolder(int parentFd, const char* name) {
  struct stat st {};
  if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != ::geteuid())
    return;
  const int fd = ::openat(parentFd, name, O_DIRECTORY | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // The folder opened is the one looked at, not one swapped in under its name since.
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
    ::close(fd);
    return;
  }
  ::unlinkat(fd, kFile, 0);
  ::close(fd);
  ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

// Removes the private folders in a folder whose runs are gone.
void RemoveDeadFolders(int parentFd) {
  const int fd = ::openat(parentFd, ".", O_DIRECTORY | O_RDONLY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    if (fd >= 0) ::close(fd);
    return;
  }
  std::vector<std::string> dead;
  while (const dirent* entry = ::readdir(dir)) {
    const std::optional<RunMark> mark = RunMark::FromName(entry->d_name, kPrefix);
    if (mark && mark->ProcessGone()) dead.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : dead) RemoveDeadFolder(parentFd, name.c_str());
}

std::string Lowered(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

class TemporaryList {
 public:
  static TemporaryList& Get() {
    static TemporaryList list;
    return list;
  }
  // The descriptors stay open: an exporter may still be writing through them, and a closed
  // number could come back as another file.
  void RemoveAll() {
    std::lock_guard<std::mutex> guard(lock);
    closed = true;
    for (PrivateFolder* folder : live) folder->RemoveLocked();
  }
  // The folders a run has looked into for dead folders, by device and inode: once is enough.
  bool FirstVisit(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && visited.insert({st.st_dev, st.st_ino}).second;
  }
  std::mutex lock;
  std::set<PrivateFolder*> live;
  std::set<std::pair<dev_t, ino_t>> visited;
  bool closed = false;  // after RemoveAll
};

bool PrivateFolder::Make(const fs::path& parent, std::string& message) {
  const fs::path dir = parent.empty() ? fs::path(".") : parent;
  TemporaryList& list = TemporaryList::Get();
  std::lock_guard<std::mutex> guard(list.lock);
  if (list.closed) return Fail(message, "interrupted");
  parentFd_ = ::open(dir.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
  if (parentFd_ < 0) return Fail(message, Reason("cannot open the folder ", dir));
  if (list.FirstVisit(parentFd_)) RemoveDeadFolders(parentFd_);
  const std::string base = HaveDescriptorNames() ? ThroughDescriptor(parentFd_) : dir.string();
  const std::optional<RunMark> mark = RunMark::Own();
  std::string pattern = base + "/" + kPrefix + (mark ? mark->Text() + "-" : "") + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    return Fail(message, Reason("cannot make a temporary folder in ", dir));
  folderName_ = pattern.substr(base.size() + 1);
  list.live.insert(this);
  folderFd_ =
      ::openat(parentFd_, folderName_.c_str(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // Whoever swapped in a folder of their own is found by its owner. Its mode is 0700 where the
  // file system keeps modes at all (FAT and the like show their mount's, whatever is asked).
  struct stat st {};
  if (folderFd_ < 0 || ::fstat(folderFd_, &st) != 0 || st.st_uid != ::geteuid())
    return Fail(message, "the temporary folder in " + ShownText(dir.string()) + " was taken over");
  if ((st.st_mode & 077) != 0) ::fchmod(folderFd_, 0700);
  fileFd_ = ::openat(folderFd_, kFile, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fileFd_ < 0 || ::fstat(fileFd_, &st) != 0)
    return Fail(message, Reason("cannot make a temporary file in ", dir));
  device_ = st.st_dev;
  inode_ = st.st_ino;
  fileName_ = (HaveDescriptorNames() ? ThroughDescriptor(folderFd_) : base + "/" + folderName_) +
              "/" + kFile;
  return true;
}

PrivateFolder::~PrivateFolder() {
  TemporaryList& list = TemporaryList::Get();
  std::lock_guard<std::mutex> guard(list.lock);
  list.live.erase(this);
  RemoveLocked();
  for (int fd : {fileFd_, folderFd_, parentFd_}) {
    if (fd >= 0) ::close(fd);
  }
}

bool PrivateFolder::StillOurs(int dir, const char* name) const {
  struct stat st {};
  return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         st.st_dev == device_ && st.st_ino == inode_;
}

bool PrivateFolder::Rename(const std::string& name, bool overwrite) {
  if (overwrite) return ::renameat(folderFd_, kFile, parentFd_, name.c_str()) == 0;
  if (::renameat2(folderFd_, kFile, parentFd_, name.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE: a new hard link refuses an existing name too.
  if (::linkat(folderFd_, kFile, parentFd_, name.c_str(), 0) != 0) return false;
  ::unlinkat(folderFd_, kFile, 0);
  return true;
}

// The file replaced keeps its mode and, as far as the system lets a process give them away,
// its owner and group (the owner first, since a change of owner clears the set-id bits).
void PrivateFolder::TakeModeAndOwnerOf(const std::string& name) const {
  struct stat old {};
  if (::fstatat(parentFd_, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode))
    return;
  if (::fchown(fileFd_, old.st_uid, old.st_gid) != 0) {
    [[maybe_unused]] const int group = ::fchown(fileFd_, static_cast<uid_t>(-1), old.st_gid);
  }
  ::fchmod(fileFd_, old.st_mode & 07777);
}

std::string PrivateFolder::WriteTrouble() const {
  if (folderFd_ < 0) return {};
  struct statvfs space {};
  if (::fstatvfs(folderFd_, &space) == 0 &&
      (space.f_bavail == 0 || (space.f_files > 0 && space.f_favail == 0)))
    return Lowered(std::strerror(ENOSPC));
  // Room that looks free may not be (reserved blocks, quotas, a failing device): the system's
  // answer to a small write says.
  const int fd = ::openat(folderFd_, kFile, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  static const char kZeros[1 << 16] = {};
  size_t written = 0;
  ssize_t n = 0;
  while (written < sizeof kZeros &&
         (n = ::write(fd, kZeros + written, sizeof kZeros - written)) > 0)
    written += static_cast<size_t>(n);
  const bool failed = n < 0 || ::fsync(fd) != 0;
  const int error = errno;
  ::close(fd);
  return failed ? Lowered(std::strerror(error)) : std::string();
}

bool PrivateFolder::MoveTo(const std::string& name, bool overwrite, std::string& message) {
  TemporaryList& list = TemporaryList::Get();
  std::lock_guard<std::mutex> guard(list.lock);
  if (list.closed) return Fail(message, "interrupted");
  if (folderFd_ < 0 || !StillOurs(folderFd_, kFile))
    return Fail(message, "the temporary file was replaced while it was written");
  if (overwrite) TakeModeAndOwnerOf(name);
  if (!Rename(name, overwrite)) {
    message = errno == EEXIST ? std::string("the output exists (use --overwrite to replace it)")
                              : std::string(std::strerror(errno));
    return false;
  }
  if (!StillOurs(parentFd_, name.c_str()))
    return Fail(message, "the output was replaced as it was moved into place");
  return true;
}

int PrivateFolder::OpenForReading() const {
  if (folderFd_ < 0) return -1;
  const int fd = ::openat(folderFd_, kFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_dev != device_ || st.st_ino != inode_)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void PrivateFolder::RemoveLocked() {
  if (folderName_.empty()) return;
  // A writer that opened the file just now can make it again; a few rounds outlast it.
  for (int round = 0; round < 100; ++round) {
    if (folderFd_ >= 0) ::unlinkat(folderFd_, kFile, 0);
    if (::unlinkat(parentFd_, folderName_.c_str(), AT_REMOVEDIR) == 0 || errno != ENOTEMPTY) break;
  }
  folderName_.clear();
}

void RemoveAllTemporaries() { TemporaryList::Get().RemoveAll(); }

}  // namespace cli
