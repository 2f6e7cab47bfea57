// How the command speaks: error lines naming the file, the step and the likely cause, result
// lines (JSON for scripts), a progress line for people at a terminal and the closing summary.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "comrt/base.h"

namespace cli {

enum class Step { Open, Read, Write };

// "cannot open" / "cannot read" / "cannot write".
const char* StepText(Step step);

// The likely cause of a failed step, from the result code and what the file system says.
std::string LikelyCause(Step step, HRESULT hr, const std::string& path);

enum class Result { Converted, Skipped, Failed };

// Serialises the lines of all workers; draws the progress line when asked.
class Reporter {
 public:
  // linesToStderr: result lines go to standard error too, as standard output carries an image.
  Reporter(size_t total, bool progress, bool linesToStderr);
  ~Reporter();
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

  void Line(const std::string& text);   // a result line
  void Error(const std::string& text);  // "vximgio: text" on standard error
  void Count(Result result);            // one more item finished
  void CountDamaged();                  // the next converted item came from a damaged input
  // "vximgio: 3 converted, 1 skipped, 0 failed in 1.2 s" on standard error ("3 converted (1
  // from a damaged input)" when some were); when interrupted, names the signal and how many
  // were not done.
  void Summary(const std::string& interruption = {});
  bool AnyFailed();
  bool AnyDamaged();

 private:
  void DrawLocked();
  void ClearLocked();
  double SecondsLocked() const;

  std::mutex lock_;
  size_t total_;
  size_t converted_ = 0;
  size_t skipped_ = 0;
  size_t failed_ = 0;
  size_t damaged_ = 0;  // of the converted
  bool progress_;
  bool linesToStderr_;
  bool drawn_ = false;
  bool ended_ = false;  // the summary of an interruption is out: nothing more is said
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace cli
