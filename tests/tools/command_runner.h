// Runs the built vximgio command as a process in a test's own folder, with the folder's
// registry, settings and temporary folder (tmp/), and gives back what it did: status, both
// output streams, peak memory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vxtest {

struct CommandRun {
  int status = -1;  // exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
  long peakKiB = 0;  // the largest resident set the process reached
};

struct RunOptions {
  std::string input;          // standard input (empty: nothing)
  uint64_t addressLimit = 0;  // RLIMIT_AS in bytes (0: none)
  bool asOwnerOnly = false;   // in a new user namespace, where root has no override of modes
  std::string module;         // VXIMGIO_MODULE (empty: the modules beside the command)
  std::vector<std::string> environment;  // "NAME=value" entries, in the place of ours
  std::string command;                   // the command to run (empty: the one built here)
  std::string registry;                  // COMRT_REGISTRY (empty: registry.db in the folder)
  std::string configHome;                // XDG_CONFIG_HOME (empty: config in the folder)
};

class CommandProcess {
 public:
  // Starts the command with args in folder; its output goes to files in that folder.
  CommandProcess(const std::filesystem::path& folder, const std::vector<std::string>& args,
                 const RunOptions& options = {});
  ~CommandProcess();
  CommandProcess(const CommandProcess&) = delete;
  CommandProcess& operator=(const CommandProcess&) = delete;

  void Signal(int signal) const;
  bool Running() const;
  CommandRun Wait();

 private:
  std::filesystem::path folder_;
  std::string tag_;
  pid_t pid_ = -1;
};

// Runs the command to its end.
CommandRun RunVximgio(const std::filesystem::path& folder, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// Whether a new user namespace can be had here (RunOptions::asOwnerOnly needs one).
bool CanDropOverrides();

// Every entry under folder whose name shows it is a temporary of the command.
std::vector<std::filesystem::path> Temporaries(const std::filesystem::path& folder);

}  // namespace vxtest
