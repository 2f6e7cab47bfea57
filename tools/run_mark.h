// The mark that names a run's private folders after the process that made them, so that a
// later run can tell the folders of a killed run from those of a live one: the process id and
// its start time (which a reused id does not share), with the boot and the process-id
// namespace they are counted in. A folder whose mark was made under another boot or namespace
// (another machine on a shared folder, a container) cannot be judged and is left alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

struct RunMark {
  int64_t pid = 0;
  uint64_t start = 0;  // clock ticks after boot, as /proc/PID/stat counts them
  std::string boot;    // the first hex digits of the boot id
  uint64_t pidNamespace = 0;

  // "p1234s5678b0a1b2c3d4e5fn4026531836"; empty when /proc cannot say.
  std::string Text() const;

  // This process's mark; empty when /proc cannot say.
  static std::optional<RunMark> Own();
  // The mark that a folder name carries after prefix, when it carries one.
  static std::optional<RunMark> FromName(const std::string& name, const std::string& prefix);

  // True only when the mark was made here (same boot and namespace) and its process is gone:
  // no process has its id, or the one that has it started at another time.
  bool ProcessGone() const;
};

}  // namespace cli
