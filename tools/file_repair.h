// The component registry and the settings file as files: named when SQLite finds them damaged
// or when they cannot be written, and set aside for fresh ones by `register --repair` and
// `settings --reset`.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "comrt/base.h"

namespace cli {

struct Session;

// The registry file in use, for messages.
std::string RegistryName();

// False with a one-line message, naming the file and the way out, when the registry cannot be
// read: SQLite finds it damaged, or it cannot be opened at all.
bool RegistryReadable(std::string& message);

// The message for a failed DllRegisterServer or DllUnregisterServer (entry): a registry that
// cannot be written or that is damaged is named as such.
std::string RegistrationFailure(const char* entry, HRESULT hr);

// The message for a settings file that could not be opened or saved (hr).
std::string SettingsFailure(const std::filesystem::path& path, HRESULT hr);

// vximgio register --repair: sets a damaged registry aside, registers the shipped modules into
// a fresh one and lists the other modules that the damaged file named; an undamaged registry is
// only registered into. Returns the exit code.
int RepairRegistry(const std::vector<std::filesystem::path>& modules);

// vximgio settings --reset of a file that SQLite finds damaged: sets it aside, starts a fresh
// one and names the formats whose settings could still be read from the old one. False when
// the file is not damaged (nothing is done); *exitCode is set when it was.
bool ResetDamagedSettings(const Session& session, const std::filesystem::path& path, int* exitCode);

}  // namespace cli
