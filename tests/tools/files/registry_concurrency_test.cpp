// The command against one registry file from many processes at once: while several processes
// register the module over and over, every process that reads an image succeeds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/tools/files/tiny_bitmap.h"

namespace {

namespace fs = std::filesystem;

// Runs the command once, its output thrown away and its errors added to errors; true when it
// exited with 0.
bool RunOnce(const std::vector<std::string>& args, const fs::path& errors) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const int out = open("/dev/null", O_WRONLY);
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    std::vector<char*> argv;
    std::string command = VXIMGIO_COMMAND;
    argv.push_back(command.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A process that runs the command count times, or with count 0 until the file stop exists, and
// reports how many runs it made and how many failed. Counting runs rather than time keeps the
// test's overlap the same on a slow machine or under a sanitizer.
class Looper {
 public:
  Looper(const std::vector<std::string>& args, int count, const fs::path& stop, fs::path errors)
      : errors_(std::move(errors)) {
    if (pipe(pipe_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(pipe_[0]);
      int counts[2] = {0, 0};
      while (count > 0 ? counts[0] < count : !fs::exists(stop)) {
        ++counts[0];
        if (!RunOnce(args, errors_)) ++counts[1];
      }
      _exit(write(pipe_[1], counts, sizeof counts) == sizeof counts ? 0 : 1);
    }
    close(pipe_[1]);
  }
  ~Looper() {
    if (pipe_[0] >= 0) close(pipe_[0]);
  }
  Looper(const Looper&) = delete;
  Looper& operator=(const Looper&) = delete;

  // Waits for the process; false when it reported nothing.
  bool Collect(int* runs, int* failures) {
    int counts[2] = {0, 0};
    const bool read = pid_ > 0 && ::read(pipe_[0], counts, sizeof counts) == sizeof counts;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    *runs = counts[0];
    *failures = counts[1];
    return read;
  }
  std::string Errors() const {
    std::ifstream in(errors_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  fs::path errors_;
  int pipe_[2] = {-1, -1};
  pid_t pid_ = -1;
};

TEST(RegistryConcurrency, ReadersNeverFailWhileOtherProcessesRegister) {
  constexpr int kWriters = 6;
  constexpr int kReaders = 6;
  constexpr int kRegistrationsEach = 8;
  vxtest::TempDir dir;
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  const fs::path image = dir / "tiny.bmp";
  vxtest::WriteFileBytes(image, filestest::kTinyBitmap);
  ASSERT_TRUE(RunOnce({"register"}, dir / "first.err"));

  // The readers read until every writer has made its registrations.
  const fs::path stop = dir / "stop";
  std::vector<std::unique_ptr<Looper>> writers, readers;
  for (int i = 0; i < kWriters; ++i) {
    writers.push_back(std::make_unique<Looper>(std::vector<std::string>{"register"},
                                               kRegistrationsEach, stop,
                                               dir / ("register" + std::to_string(i) + ".err")));
  }
  for (int i = 0; i < kReaders; ++i) {
    readers.push_back(std::make_unique<Looper>(std::vector<std::string>{"info", image.string()}, 0,
                                               stop, dir / ("info" + std::to_string(i) + ".err")));
  }
  int registrations = 0;
  int reads = 0;
  for (auto& group : {&writers, &readers}) {
    if (group == &readers) std::ofstream(stop.string()).close();
    for (auto& looper : *group) {
      int runs = 0;
      int failures = 0;
      ASSERT_TRUE(looper->Collect(&runs, &failures));
      EXPECT_EQ(failures, 0) << looper->Errors();
      (group == &writers ? registrations : reads) += runs;
    }
  }
  // A reader that found the registration whole had nothing to say, least of all that it
  // registered the module itself.
  for (auto& looper : readers) EXPECT_EQ(looper->Errors(), "");
  EXPECT_EQ(registrations, kRegistrationsEach * kWriters);
  EXPECT_GT(reads, kReaders);
  std::printf("%d registrations and %d reads, all of them successful\n", registrations, reads);
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
