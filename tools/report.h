// How the command speaks: error lines naming the file, the step and the likely cause, JSON
// lines for scripts, and a progress bar for people at a terminal.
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

std::string JsonString(const std::string& text);

// Serialises lines on stdout and stderr across workers; draws the progress bar when asked.
class Reporter {
 public:
  Reporter(size_t total, bool progress);
  ~Reporter();
  void Line(const std::string& text);   // standard output
  void Error(const std::string& text);  // standard error, one line
  void Done();                          // one more item finished

 private:
  void DrawLocked();
  void ClearLocked();

  std::mutex lock_;
  size_t total_;
  size_t done_ = 0;
  bool progress_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace cli
