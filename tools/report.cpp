/*
 * Puts the outcome of a batch into words and keeps the lines of several threads apart on the
 * terminal. Result and error lines follow one pattern under a single mutex: erase the progress
 * line, print the text, draw the progress line again. Counting a result redraws it too, but at
 * most about ten times a second. An interrupted summary sets a flag that silences later lines,
 * counts and summaries. Methods whose names end in Locked take no lock themselves and rely on the
 * caller.
 */
#include "tools/report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "tools/signal_guard.h"

namespace cli {

const char* StepText(Step step) {
  switch (step) {
    case Step::Open:
      return "cannot open";
    case Step::Read:
      return "cannot read";
    case Step::Write:
      return "cannot write";
  }
  return "failed";
}

// The file system is asked after the failure, so the answer describes the path as it is now. Tests
// run from the plainest cause to the least certain, and the result code decides only once the path
// proves to be a readable non-folder.
std::string LikelyCause(Step step, HRESULT hr, const std::string& path) {
  if (step == Step::Open) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      return errno == ENOENT ? std::string("not found") : std::string(std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) return "is a folder (-r converts what it holds)";
    if (::access(path.c_str(), R_OK) != 0) return "permission denied";
    if (hr == E_INVALIDARG || hr == E_NOTIMPL) return "no registered format reads it";
    return "not a readable image of that format, nor of any other";
  }
  if (step == Step::Read) {
    if (hr == E_OUTOFMEMORY) return "out of memory";
    return "the image data is damaged or truncated";
  }
  if (hr == E_OUTOFMEMORY) return "out of memory";
  return "the exporter could not write it (disk full, or a picture the format cannot hold)";
}

Reporter::Reporter(size_t total, bool progress, bool linesToStderr)
    : total_(total), progress_(progress), linesToStderr_(linesToStderr) {}

Reporter::~Reporter() {
  std::lock_guard<std::mutex> guard(lock_);
  ClearLocked();
}

// The text is flushed before the progress line is redrawn, because standard output may be buffered
// while the bar goes to standard error; otherwise the two could appear in the wrong order on one
// terminal.
void Reporter::Line(const std::string& text) {
  std::lock_guard<std::mutex> guard(lock_);
  if (ended_) return;
  ClearLocked();
  FILE* out = linesToStderr_ ? stderr : stdout;
  std::fprintf(out, "%s\n", text.c_str());
  // A reader that went away (`| head`) ends the batch as a signal would.
  if (std::fflush(out) != 0 && errno == EPIPE) SignalGuard::Deliver(SIGPIPE);
  DrawLocked();
}

void Reporter::Error(const std::string& text) {
  std::lock_guard<std::mutex> guard(lock_);
  if (ended_) return;
  ClearLocked();
  std::fprintf(stderr, "vximgio: %s\n", text.c_str());
  DrawLocked();
}

void Reporter::Count(Result result) {
  std::lock_guard<std::mutex> guard(lock_);
  if (ended_) return;
  ++(result == Result::Converted ? converted_ : result == Result::Skipped ? skipped_ : failed_);
  const auto now = std::chrono::steady_clock::now();
  // Unlike the lines, which always redraw, a count within 100 ms of the last drawing only changes
  // the totals, so fast batches don't flood the terminal.
  if (now - lastDraw_ > std::chrono::milliseconds(100)) DrawLocked();
}

bool Reporter::AnyFailed() {
  std::lock_guard<std::mutex> guard(lock_);
  return failed_ > 0;
}

void Reporter::CountDamaged() {
  std::lock_guard<std::mutex> guard(lock_);
  ++damaged_;
}

bool Reporter::AnyDamaged() {
  std::lock_guard<std::mutex> guard(lock_);
  return damaged_ > 0;
}

void Reporter::Summary(const std::string& interruption) {
  std::unique_lock<std::mutex> guard(lock_, std::defer_lock);
  // A worker stuck writing to a reader that stopped reading must not keep a signal from
  // ending the batch: after a second the summary is printed all the same.
  if (interruption.empty()) {
    // A normal ending can wait for as long as a worker holds the lock. The interrupted one tries
    // 100 times, 10 ms apart, and the guard unlocks at the end only if it got the lock.
    guard.lock();
  } else {
    for (int wait = 0; wait < 100 && !guard.try_lock(); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended_) return;
  // Only an interruption closes the reporter; after a normal summary a later one can still print.
  ended_ = !interruption.empty();
  ClearLocked();
  // Damaged inputs are left out of the sum because they are already among the converted. With 10
  // in total, 3 converted, 1 skipped and 1 failed, 5 are reported as not done.
  const size_t done = converted_ + skipped_ + failed_;
  std::string text = "vximgio: ";
  if (!interruption.empty()) text += "interrupted by " + interruption + ": ";
  text += std::to_string(converted_) + " converted";
  if (damaged_ > 0) text += " (" + std::to_string(damaged_) + " from a damaged input)";
  text += ", " + std::to_string(skipped_) + " skipped, " + std::to_string(failed_) + " failed";
  if (!interruption.empty()) text += ", " + std::to_string(total_ - done) + " not done";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, " in %.1f s\n", SecondsLocked());
  std::fputs((text + seconds).c_str(), stderr);
  std::fflush(stderr);
}

double Reporter::SecondsLocked() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Reporter::ClearLocked() {
  if (drawn_) std::fputs("\r\033[K", stderr);
  drawn_ = false;
}

void Reporter::DrawLocked() {
  // The 0.3 second threshold also keeps the division for the rate away from zero.
  const double seconds = SecondsLocked();
  // Only work that lasts is worth a progress line.
  if (!progress_ || seconds < 0.3) return;
  const size_t done = converted_ + skipped_ + failed_;
  constexpr size_t kWidth = 24;
  // For 5 of 20 done the bar gets 24 * 5 / 20 = 6 signs and is padded to 24. After 2 seconds the
  // rate is 2.5, so the remaining 15 take 6 seconds, shown as 0:06.
  std::string bar(total_ == 0 ? kWidth : kWidth * done / total_, '=');
  bar.resize(kWidth, ' ');
  const double rate = static_cast<double>(done) / seconds;
  std::string left = "--:--";
  if (rate > 0) {
    const long eta = std::lround(static_cast<double>(total_ - done) / rate);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", eta / 60, eta % 60);
    left = text;
  }
  std::fprintf(stderr, "\r\033[K[%s] %zu/%zu  %.1f images/s  %zu failed  %s left", bar.c_str(),
               done, total_, rate, failed_, left.c_str());
  std::fflush(stderr);
  drawn_ = true;
  lastDraw_ = std::chrono::steady_clock::now();
}

}  // namespace cli
