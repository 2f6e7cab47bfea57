// Small helpers over the registry calls for the registry tests.
#pragma once

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "comrt/registry.h"

namespace regtest {

inline LONG CreateKey(HKEY parent, const std::u16string& path, HKEY* key,
                      DWORD* disposition = nullptr) {
  return RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                         nullptr, key, disposition);
}

inline LONG OpenKey(HKEY parent, const std::u16string& path, HKEY* key) {
  return RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, key);
}

inline LONG SetString(HKEY key, const char16_t* name, const std::u16string& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * 2));
}

inline std::u16string GetString(HKEY key, const char16_t* name, LONG* rc) {
  char16_t buffer[512] = {};
  DWORD size = sizeof buffer - 2;
  DWORD type = 0;
  *rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  return *rc == ERROR_SUCCESS ? std::u16string(buffer) : std::u16string();
}

inline std::vector<std::u16string> SubkeyNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    names.emplace_back(name, length);
  }
  return names;
}

inline std::vector<std::u16string> ValueNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD length = 256;
    if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    names.emplace_back(name, length);
  }
  return names;
}

inline LONG WriteKey(const std::u16string& path, const std::u16string& text) {
  HKEY key = nullptr;
  LONG rc = CreateKey(HKEY_CLASSES_ROOT, path, &key);
  if (rc != ERROR_SUCCESS) return rc;
  rc = SetString(key, nullptr, text);
  RegCloseKey(key);
  return rc;
}

// The key's default value, or "(missing)" when the key is not there.
inline std::u16string ReadKey(const std::u16string& path) {
  HKEY key = nullptr;
  if (OpenKey(HKEY_CLASSES_ROOT, path, &key) != ERROR_SUCCESS) return u"(missing)";
  LONG rc = 0;
  std::u16string text = GetString(key, nullptr, &rc);
  RegCloseKey(key);
  return text;
}

// What SQLite's full integrity check says of the file: "ok" when it is sound.
inline std::string IntegrityVerdict(const std::string& file) {
  sqlite3* db = nullptr;
  std::string verdict;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) += values[0] != nullptr ? values[0] : "";
          return 0;
        },
        &verdict, nullptr);
  }
  sqlite3_close(db);
  return verdict;
}

// A fork lets every idle registry connection of this process go (the runtime closes them so
// that none crosses into the child), so that the file can be changed or looked at alone.
inline void CloseIdleConnectionsByForking() {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) _exit(0);
  if (child > 0) waitpid(child, nullptr, 0);
}

inline int WaitExitCode(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A forked process that answers each request on a pipe with one byte from answer(), so that
// the test decides exactly when the other process looks.
class Observer {
 public:
  explicit Observer(const std::function<unsigned char()>& answer) {
    if (pipe(request_) != 0 || pipe(reply_) != 0) return;
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(request_[1]);
      close(reply_[0]);
      char c = 0;
      while (read(request_[0], &c, 1) == 1) {
        const unsigned char a = answer();
        if (write(reply_[1], &a, 1) != 1) break;
      }
      _exit(0);
    }
    close(request_[0]);
    close(reply_[1]);
  }
  ~Observer() {
    close(request_[1]);
    close(reply_[0]);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;

  int Ask() {
    const char c = 1;
    unsigned char a = 0;
    if (pid_ <= 0 || write(request_[1], &c, 1) != 1 || read(reply_[0], &a, 1) != 1) return -1;
    return a;
  }

 private:
  int request_[2] = {-1, -1};
  int reply_[2] = {-1, -1};
  pid_t pid_ = -1;
};

}  // namespace regtest
