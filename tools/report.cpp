#include "tools/report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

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

std::string LikelyCause(Step step, HRESULT hr, const std::string& path) {
  if (step == Step::Open) {
    if (hr == E_INVALIDARG) return "the file name has no extension to choose a format by";
    if (hr == E_NOTIMPL) return "no import format is registered for this extension";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      return errno == ENOENT ? std::string("not found") : std::string(std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (::access(path.c_str(), R_OK) != 0) return "permission denied";
    return "not a readable image of that format";
  }
  if (step == Step::Read) return "the image data is damaged or truncated";
  if (hr == E_NOTIMPL) return "no export format is registered for this extension";
  if (hr == E_INVALIDARG) return "the output name has no extension to choose a format by";
  return "cannot create or fill the output (folder missing or unwritable, or disk full)";
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

Reporter::Reporter(size_t total, bool progress) : total_(total), progress_(progress) {}

Reporter::~Reporter() {
  std::lock_guard<std::mutex> guard(lock_);
  if (drawn_) std::fputc('\n', stderr);
}

void Reporter::Line(const std::string& text) {
  std::lock_guard<std::mutex> guard(lock_);
  ClearLocked();
  std::fprintf(stdout, "%s\n", text.c_str());
  std::fflush(stdout);
  DrawLocked();
}

void Reporter::Error(const std::string& text) {
  std::lock_guard<std::mutex> guard(lock_);
  ClearLocked();
  std::fprintf(stderr, "vximgio: %s\n", text.c_str());
  DrawLocked();
}

void Reporter::Done() {
  std::lock_guard<std::mutex> guard(lock_);
  ++done_;
  const auto now = std::chrono::steady_clock::now();
  if (done_ == total_ || now - lastDraw_ > std::chrono::milliseconds(100)) DrawLocked();
}

void Reporter::ClearLocked() {
  if (drawn_) std::fputs("\r\033[K", stderr);
  drawn_ = false;
}

void Reporter::DrawLocked() {
  const auto now = std::chrono::steady_clock::now();
  // Only work that lasts is worth a bar.
  if (!progress_ || now - start_ < std::chrono::milliseconds(300)) return;
  constexpr int kWidth = 30;
  const int filled = total_ == 0 ? kWidth : static_cast<int>(kWidth * done_ / total_);
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string bar(static_cast<size_t>(filled), '=');
  bar.resize(kWidth, ' ');
  std::fprintf(stderr, "\r\033[K[%s] %zu/%zu  %.1f images/s", bar.c_str(), done_, total_,
               seconds > 0 ? static_cast<double>(done_) / seconds : 0.0);
  std::fflush(stderr);
  drawn_ = true;
  lastDraw_ = now;
}

}  // namespace cli
