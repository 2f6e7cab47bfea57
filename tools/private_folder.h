// The temporaries of the command: a private folder (mode 0700, made with mkdtemp) in the
// folder of the output, holding the one file the exporter writes. No other user can reach into
// it, the command reaches it through its own descriptor even if its name is moved, and the
// file moves into place only when it is still the file the command made. Every live folder is
// known to RemoveAllTemporaries, which the signal handler runs. A folder's name carries its
// run's mark (run_mark.h), so that the first folder a run makes in a place first removes the
// folders there whose run was killed before it could (SIGKILL, a crash, a power cut).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace cli {

class PrivateFolder {
 public:
  PrivateFolder() = default;
  ~PrivateFolder();  // removes the folder and whatever is left in it
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // Makes the folder in parent, with an empty file in it; false with the reason otherwise.
  bool Make(const std::filesystem::path& parent, std::string& message);
  // The name under which the exporter writes the file.
  const std::string& FileName() const { return fileName_; }
  // Moves the file to name in the parent folder; without overwrite an existing file of that
  // name stays, with it the file replaced keeps its mode and, where the system lets it, its
  // owner and group. False with the reason when it fails or the file is no longer the
  // command's.
  bool MoveTo(const std::string& name, bool overwrite, std::string& message);
  // After a failed write: the file system's reason ("no space left on device", a quota, an
  // input/output error), found by asking for room; empty when it finds none.
  std::string WriteTrouble() const;
  // A new descriptor for reading the file, or -1.
  int OpenForReading() const;

 private:
  friend class TemporaryList;
  bool StillOurs(int dir, const char* name) const;
  bool Rename(const std::string& name, bool overwrite);
  void TakeModeAndOwnerOf(const std::string& name) const;
  void RemoveLocked();

  int parentFd_ = -1;
  int folderFd_ = -1;
  int fileFd_ = -1;
  std::string folderName_;
  std::string fileName_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// Removes every live temporary; from then on none is made or moved into place. For the signal
// handler, which ends the process next.
void RemoveAllTemporaries();

}  // namespace cli
