#include "tools/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "tools/text_escape.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

constexpr char kFile[] = "part";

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
  std::mutex lock;
  std::set<PrivateFolder*> live;
  bool closed = false;  // after RemoveAll
};

bool PrivateFolder::Make(const fs::path& parent, std::string& message) {
  const fs::path dir = parent.empty() ? fs::path(".") : parent;
  TemporaryList& list = TemporaryList::Get();
  std::lock_guard<std::mutex> guard(list.lock);
  if (list.closed) return Fail(message, "interrupted");
  parentFd_ = ::open(dir.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
  if (parentFd_ < 0) return Fail(message, Reason("cannot open the folder ", dir));
  const std::string base = HaveDescriptorNames() ? ThroughDescriptor(parentFd_) : dir.string();
  std::string pattern = base + "/.vximgio-XXXXXX";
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

bool PrivateFolder::MoveTo(const std::string& name, bool overwrite, std::string& message) {
  TemporaryList& list = TemporaryList::Get();
  std::lock_guard<std::mutex> guard(list.lock);
  if (list.closed) return Fail(message, "interrupted");
  if (folderFd_ < 0 || !StillOurs(folderFd_, kFile))
    return Fail(message, "the temporary file was replaced while it was written");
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
