/*
 * Keeps one process-wide record of the frame's key source, terminal device and last screen; every
 * access takes the same mutex and readers get copies, never references.
 */
#include "runtime/ui/frame_hooks.h"

#include <mutex>

namespace comrt::ui {
namespace {

struct Hooks {
  std::mutex lock;
  FrameHookState state;
  std::string lastScreen;
};
// Built on first use, which the language makes safe between threads.
Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

}  // namespace

FrameHookState CurrentFrameHooks() {
  std::lock_guard<std::mutex> guard(TheHooks().lock);
  return TheHooks().state;
}

void SetFrameKeySource(ComrtKeySource source, void* context) {
  std::lock_guard<std::mutex> guard(TheHooks().lock);
  // Both change under one lock, so a reader never pairs a source with another's context.
  TheHooks().state.source = source;
  TheHooks().state.context = context;
}

void SetFrameTerminal(const char* devicePath) {
  std::lock_guard<std::mutex> guard(TheHooks().lock);
  TheHooks().state.device = devicePath == nullptr ? "/dev/tty" : devicePath;
}

void RememberFrameScreen(std::string text) {
  std::lock_guard<std::mutex> guard(TheHooks().lock);
  TheHooks().lastScreen = std::move(text);
}

std::string LastFrameScreen() {
  std::lock_guard<std::mutex> guard(TheHooks().lock);
  return TheHooks().lastScreen;
}

}  // namespace comrt::ui
