// Shared helpers for the tests: temporary folders with their own registry, the conformance
// corpus and its reference hashes, SHA-256, wide strings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vxtest {

// A fresh directory removed at destruction; COMRT_REGISTRY points inside it while it lives.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> previousRegistry_;
};

// The conformance corpus folder (tests/corpus), or empty when it is missing.
std::filesystem::path CorpusDir();

// One row of reference-hashes.tsv: the expected result under the reading rules.
struct Reference {
  bool readable = false;
  int width = 0;
  int height = 0;
  std::string sha256;  // of the width x height x 4 buffer
  std::string error;
};
// Keyed by the path relative to the corpus folder ("bmp/g/pal1.bmp"); column "rules" or "djpeg".
std::map<std::string, Reference> LoadReferences(const std::string& column = "rules");

std::string Sha256Hex(const void* data, size_t size);

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// A name as the component boundary takes it: UTF-16 under the file names' rule (a byte that is
// no part of UTF-8 as its lone surrogate), as hosts must give it.
std::u16string Wide(const std::string& utf8);
std::u16string Wide(const std::filesystem::path& path);

// What this process writes to its standard error while the object lives (descriptor 2 goes
// to a temporary file), for checking that a component writes nothing to its host's streams.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  // Restores descriptor 2 and answers what was written.
  std::string Finish();

 private:
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

// Open descriptors of this process, to see that failed calls close their files.
size_t OpenFileCount();

// Runs a command through the shell; returns its exit status and fills output with stdout.
int RunCommand(const std::string& command, std::string* output = nullptr);

// The Debian python3 that has Pillow, or empty when Pillow is missing.
std::string PillowPython();

// Whether tmux is on the PATH, for the tests that drive a real terminal.
bool HaveTmux();

// Whether every command (a name on the PATH or a path) is there, for the tests that make their
// inputs with other tools or read their outputs back with them.
bool HaveCommands(std::initializer_list<const char*> commands);

// Whether command is on the PATH; package names the Debian package that brings it.
bool HaveTool(const std::string& command, const std::string& package);

// The finders above also record a test failure naming what is missing when
// VX_REQUIRE_ORACLES is set (scripts/test sets it), so that a missing oracle cannot pass as a
// skipped test there.

}  // namespace vxtest
