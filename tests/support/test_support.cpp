/*
 * Gives tests an isolated registry folder, finds the corpus and outside tools, and turns bytes,
 * names and process output into values a test can compare. Lookups signal absence by an empty or
 * false answer and report it through ReportMissing, so a test can skip or, where the environment
 * demands it, fail. LoadReferences builds on CorpusDir and two small parsers, the tool lookups on
 * RunCommand. TempDir and StderrCapture change process-wide state (an environment variable,
 * descriptor 2) and put it back when they end, so overlapping objects of one kind must end in
 * reverse order.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "runtime/base/text_convert.h"

namespace vxtest {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  const fs::path base = fs::temp_directory_path();
  for (;;) {
    path_ = base / ("vximgio-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    std::error_code ec;
    // A name already taken answers false and another number is drawn, so the folder the destructor
    // removes is one this object made.
    if (fs::create_directory(path_, ec)) break;
  }
  // Copied before setenv replaces the value; the optional keeps "was unset" apart from "was set
  // but empty".
  if (const char* old = std::getenv("COMRT_REGISTRY")) previousRegistry_ = old;
  setenv("COMRT_REGISTRY", (path_ / "registry.db").c_str(), 1);
}

TempDir::~TempDir() {
  if (previousRegistry_) {
    setenv("COMRT_REGISTRY", previousRegistry_->c_str(), 1);
  } else {
    unsetenv("COMRT_REGISTRY");
  }
  std::error_code ec;
  // A test may have taken rights from the folder, and without them its entries could not be
  // removed. The error codes keep both calls from throwing out of the destructor.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

namespace {
// Empty when found; otherwise what is missing has failed the running test if it must not be.
void ReportMissing(bool missing, const std::string& what) {
  const char* required = std::getenv("VX_REQUIRE_ORACLES");
  // Unset, empty and "0" all mean not required. The failure is non-fatal, so the caller still
  // returns its empty answer.
  if (missing && required != nullptr && *required != '\0' && std::string(required) != "0") {
    ADD_FAILURE() << what << " is missing, and scripts/test needs it (see scripts/setup)";
  }
}
}  // namespace

fs::path CorpusDir() {
  const char* env = std::getenv("VX_CORPUS");
  const bool found = env != nullptr && fs::is_directory(env);
  ReportMissing(!found, "the conformance corpus (tests/corpus, VX_CORPUS)");
  return found ? fs::path(env) : fs::path();
}

namespace {
// Takes the first place the quoted key appears, which suits flat objects: "width" in {"width":
// 127, "height": 64} gives 127. A missing key gives an empty string.
std::string JsonString(const std::string& json, const std::string& key) {
  const std::string k = "\"" + key + "\"";
  auto p = json.find(k);
  if (p == std::string::npos) return {};
  p = json.find(':', p + k.size());
  if (p == std::string::npos) return {};
  ++p;
  while (p < json.size() && json[p] == ' ') ++p;
  if (p < json.size() && json[p] == '"') {
    std::string out;
    for (++p; p < json.size() && json[p] != '"'; ++p) {
      // An escape keeps just the character after the backslash, so \" gives a quote but \n gives
      // the letter n.
      if (json[p] == '\\' && p + 1 < json.size()) ++p;
      out += json[p];
    }
    return out;
  }
  // A bare value ends at a comma or brace; with neither, e is npos and substr takes the rest.
  auto e = json.find_first_of(",}", p);
  return json.substr(p, e - p);
}

// A trailing empty cell is dropped ("a\tb\t" gives two cells), so rows can be shorter than the
// header.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '\t')) out.push_back(cell);
  return out;
}
}  // namespace

std::map<std::string, Reference> LoadReferences(const std::string& column) {
  std::map<std::string, Reference> out;
  const fs::path dir = CorpusDir();
  if (dir.empty()) return out;
  std::ifstream in(dir / "reference-hashes.tsv");
  std::string line;
  std::getline(in, line);
  const auto header = SplitTabs(line);
  // Column 0 holds the path that keys the map, so 0 can also stand for a column that was not
  // found.
  size_t col = 0;
  for (size_t i = 0; i < header.size(); ++i) {
    if (header[i] == column) col = i;
  }
  if (col == 0) return out;
  while (std::getline(in, line)) {
    const auto cells = SplitTabs(line);
    if (cells.size() <= col || cells[col].empty()) continue;
    Reference r;
    const std::string& json = cells[col];
    r.sha256 = JsonString(json, "sha256");
    r.error = JsonString(json, "error");
    // The presence of a hash decides readability; without one the size stays 0 x 0.
    r.readable = !r.sha256.empty();
    if (r.readable) {
      r.width = std::atoi(JsonString(json, "width").c_str());
      r.height = std::atoi(JsonString(json, "height").c_str());
    }
    out[cells[0]] = r;
  }
  return out;
}

std::string Sha256Hex(const void* data, size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data, size, digest, &len, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    // High half first, so 0x3f gives "3f"; 32 bytes make 64 lower-case digits.
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::u16string Wide(const std::string& utf8) { return comrt::FileNameToUtf16(utf8); }

std::u16string Wide(const fs::path& path) { return Wide(path.string()); }

StderrCapture::StderrCapture() : file_(std::tmpfile()) {
  // Text still buffered belongs to the old target, so it goes out before descriptor 2 is switched.
  std::fflush(stderr);
  saved_ = dup(STDERR_FILENO);
  if (file_ != nullptr) dup2(fileno(file_), STDERR_FILENO);
}

StderrCapture::~StderrCapture() { Finish(); }

std::string StderrCapture::Finish() {
  std::string text;
  // The first call sets saved_ to -1, so the destructor's call after an explicit Finish does
  // nothing.
  if (saved_ < 0) return text;
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  saved_ = -1;
  // Not empty, so a check that nothing was written fails instead of passing without a capture.
  if (file_ == nullptr) return "(no temporary file for standard error)";
  // Descriptor 2 shared its file offset with file_, which therefore stands at the end of the
  // captured text.
  std::rewind(file_);
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
  std::fclose(file_);
  file_ = nullptr;
  return text;
}

// The count includes the descriptor that the listing itself holds open, so compare two counts
// rather than rely on one.
size_t OpenFileCount() {
  std::error_code ec;
  size_t n = 0;
  for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    ++n;
  }
  return n;
}

int RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t n = 0;
  // Reads to the end even when output is null, so the command can finish writing; output is
  // appended to, not cleared.
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    if (output != nullptr) output->append(buffer, n);
  }
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PillowPython() {
  // The fixed path goes first, so a python3 without Pillow earlier on the PATH does not hide it.
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    const std::string cmd = std::string(candidate) + " -c 'import PIL' 2>/dev/null";
    if (RunCommand(cmd) == 0) return candidate;
  }
  ReportMissing(true, "Pillow (python3-pil)");
  return {};
}

bool HaveCommands(std::initializer_list<const char*> commands) {
  bool all = true;
  for (const char* command : commands) {
    const bool found = RunCommand(std::string("command -v '") + command + "' >/dev/null") == 0;
    // The loop goes on after a miss, so each missing command is reported, not just the first.
    ReportMissing(!found, command);
    all = all && found;
  }
  return all;
}

bool HaveTmux() {
  const bool found = RunCommand("command -v tmux >/dev/null") == 0;
  ReportMissing(!found, "tmux");
  return found;
}

bool HaveTool(const std::string& command, const std::string& package) {
  const bool found = RunCommand("command -v '" + command + "' >/dev/null") == 0;
  ReportMissing(!found, command + " (" + package + ")");
  return found;
}

}  // namespace vxtest
