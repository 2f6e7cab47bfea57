// The modules that ship with the command in the component registry: registered by a run only
// into a registry that never held them, named when the registry holds another copy's, replaced
// when the file the registry names is gone, and named when no registered module can read an
// input.
//
// The registry's record (comrt/module_record.h) says which modules it has held: `vximgio
// register`, `vximgio unregister`, comrt-regsvr and the command's own first registration write
// it, and a run that finds a module registered without a record writes one. A shipped module
// that the registry never held is registered by the next run (one line says so); one that was
// unregistered stays so until `vximgio register` (or comrt-regsvr) registers it again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "comrt/module_record.h"
#include "tools/format_table.h"
#include "tools/host_session.h"

namespace cli {

// A shipped module as the registry in use sees it.
struct ModuleView {
  ShippedModule shipped;
  std::optional<std::string> registered;  // the path the registry names for the module's class
  bool registeredExists = false;          // that path is a file
  comrt::ModuleState record = comrt::ModuleState::Unknown;
  // The registry names this very file (the same file, whatever path leads to it).
  bool RegisteredIsShipped() const;
};

std::vector<ModuleView> ViewModules();

// Brings the registry to what it should hold before a command works with it, saying in one line
// each what it did: registers every shipped module it never held, and one whose registered file
// is gone; names, in one line, the registered modules that are another copy's. False with a
// message when the registry is damaged or unreadable, when the module that serves the queries is
// unregistered or cannot be found, or when its registration fails.
bool EnsureRegistered(std::string& message);

// Why an input that exists and can be read found no importer, when the reason is the
// registration rather than the file: a registered module file that is gone (for the input's
// format, or any), or a shipped module that is not registered. Empty when neither is so.
std::string MissingReaderCause(const std::string& path, const std::vector<Format>& formats);

// The likely cause of a failed open (report.h), with the registration's reason in place of
// blaming a file that is there and can be read.
std::string OpenFailureCause(HRESULT hr, const std::string& path,
                             const std::vector<Format>& formats);

}  // namespace cli
