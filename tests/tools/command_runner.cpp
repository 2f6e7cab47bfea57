/*
 * Runs a command in a forked child whose standard streams are files in the test's folder, and
 * turns its end into a CommandRun. The constructor writes the input and builds arguments and
 * environment before fork; Become then connects the streams, applies the limits and replaces the
 * child. With files instead of pipes, the command never waits for a reader, and Wait can read the
 * output after the end. Wait collects the child once and gives up pid_; a process not collected by
 * then is killed by the destructor.
 */
#include "tests/tools/command_runner.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>

extern char** environ;

namespace vxtest {

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The environment of the child: ours, with the folder's registry and settings.
std::vector<std::string> ChildEnvironment(const fs::path& folder, const RunOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Inherited entries for names set below are dropped, since a name listed twice would leave
    // open which value counts.
    bool ours = false;
    for (const char* name : {"COMRT_REGISTRY=", "XDG_CONFIG_HOME=", "TMPDIR=", "VXIMGIO_MODULE="})
      ours = ours || entry.rfind(name, 0) == 0;
    // Compares up to and including the '=', so "LANG=C" replaces LANG but leaves LANGUAGE alone.
    // Each given entry needs its '='.
    for (const std::string& given : options.environment)
      ours = ours || entry.rfind(given.substr(0, given.find('=') + 1), 0) == 0;
    if (!ours) env.push_back(entry);
  }
  env.insert(env.end(), options.environment.begin(), options.environment.end());
  env.push_back("COMRT_REGISTRY=" +
                (options.registry.empty() ? (folder / "registry.db").string() : options.registry));
  env.push_back("XDG_CONFIG_HOME=" +
                (options.configHome.empty() ? (folder / "config").string() : options.configHome));
  // The inherited value is gone already, so an empty option leaves the variable unset.
  if (!options.module.empty()) env.push_back("VXIMGIO_MODULE=" + options.module);
  // The spools of standard input and output go into the folder too, where a test sees them.
  std::error_code ec;
  fs::create_directories(folder / "tmp", ec);
  env.push_back("TMPDIR=" + (folder / "tmp").string());
  return env;
}

// The pointers lead into the strings' own buffers, so strings must stay alive and unchanged until
// exec. The closing null is the end mark execve needs.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void Become(const fs::path& folder, const std::string& tag, const RunOptions& options,
                         char** argv, char** envp) {
  // Failures before the command runs show up as its exit status: 126 for folder or files, 125 for
  // the namespace, 127 for exec.
  if (::chdir(folder.c_str()) != 0) ::_exit(126);
  const int in = ::open((tag + ".in").c_str(), O_RDONLY);
  const int out = ::open((tag + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open((tag + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) ::_exit(126);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  // Resource limits last across exec, so setting them here binds the command and not the test
  // process.
  if (options.addressLimit != 0) {
    const rlimit limit{options.addressLimit, options.addressLimit};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  // The stream files are open by now, so the loss of root's override affects only what is opened
  // later.
  if (options.asOwnerOnly && ::unshare(CLONE_NEWUSER) != 0) ::_exit(125);
  ::setpgid(0, 0);  // signals reach the command alone
  ::execve(argv[0], argv, envp);
  ::_exit(127);
}

}  // namespace

CommandProcess::CommandProcess(const fs::path& folder, const std::vector<std::string>& args,
                               const RunOptions& options)
    : folder_(folder) {
  // Shared by the whole test process, so runs in one folder get separate files: .run1.out,
  // .run2.out.
  static std::atomic<int> counter{0};
  tag_ = ".run" + std::to_string(++counter);
  // The temporary stream closes at the end of this statement, so the input is written out before
  // fork. Empty input still makes the file, which Become must be able to open.
  std::ofstream(folder_ / (tag_ + ".in"), std::ios::binary) << options.input;
  std::vector<std::string> argv{options.command.empty() ? VXIMGIO_COMMAND : options.command};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = ChildEnvironment(folder_, options);
  std::vector<char*> argp = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  // If fork fails, pid_ is -1 and Wait returns the default run with status -1.
  pid_ = ::fork();
  if (pid_ == 0) Become(folder_, tag_, options, argp.data(), envp.data());
}

CommandProcess::~CommandProcess() {
  // Still positive only when Wait has not collected the child; the wait after the kill leaves no
  // zombie.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// For a process that Wait has not yet collected, since Wait gives up the pid.
void CommandProcess::Signal(int signal) const { ::kill(pid_, signal); }

// WNOWAIT leaves an ended child for Wait to collect. With WNOHANG, si_pid stays 0 while nothing
// has ended.
bool CommandProcess::Running() const {
  siginfo_t info{};
  return pid_ > 0 &&
         ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

CommandRun CommandProcess::Wait() {
  CommandRun run;
  int status = 0;
  rusage usage{};
  // wait4 gives the resource usage of this one child, where getrusage would mix in the others.
  if (pid_ <= 0 || ::wait4(pid_, &status, 0, &usage) != pid_) return run;
  pid_ = -1;
  // A command ended by SIGKILL (9) gives 137, as a shell would report it.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peakKiB = usage.ru_maxrss;
  run.out = Slurp(folder_ / (tag_ + ".out"));
  run.err = Slurp(folder_ / (tag_ + ".err"));
  for (const char* end : {".in", ".out", ".err"}) fs::remove(folder_ / (tag_ + end));
  return run;
}

CommandRun RunVximgio(const fs::path& folder, const std::vector<std::string>& args,
                      const RunOptions& options) {
  return CommandProcess(folder, args, options).Wait();
}

bool CanDropOverrides() {
  const pid_t pid = ::fork();
  // Tried in a child because unshare would move the test process itself. _exit leaves the copied
  // stdio buffers unflushed.
  if (pid == 0) ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

std::vector<fs::path> Temporaries(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  // An error, such as a missing folder, ends the search quietly with what was found so far.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().find(".vximgio-") != std::string::npos)
      found.push_back(it->path());
  }
  return found;
}

}  // namespace vxtest
