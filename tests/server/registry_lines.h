// A module's classes as the registry shows them once the module registered itself: one row
// per class, the lines its registrar script writes, and the members of an image category.
// The server tests of both modules compare the registry with these.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "comrt/com_ptr.h"
#include "comrt/comrt.h"
#include "tests/runtime/registrar/registry_dump.h"

namespace vxtest {

using Lines = std::vector<std::string>;

enum class Kind { Creator, Query, Exporter, Page };

struct ClassRow {
  const CLSID* clsid;
  const char* name;
  const char* clsidText;  // as the scripts write it
  const char* progId;     // version-independent
  Kind kind;
  const char* filter;  // null when not a format class
  std::vector<std::string> extensions;
};

inline std::string RealPath(const char* path) {
  char real[PATH_MAX];
  return realpath(path, real) != nullptr ? real : "";
}

inline std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// Every key and value the class's script writes, as DumpRegistry() shows them; typeLib is the
// library identifier the script names, as it writes it.
inline Lines ExpectedClassKeys(const ClassRow& row, const std::string& modulePath,
                               const std::string& typeLib) {
  const std::string display = std::string(row.name) + " Class";
  const std::string p = row.progId;
  const std::string g = "CLSID\\" + std::string(row.clsidText);
  const bool page = row.kind == Kind::Page;
  const char* model = row.kind == Kind::Exporter || page ? "Apartment" : "Both";
  Lines lines = {p + ".1",
                 p + ".1 : @ = sz:" + display,
                 p + ".1\\CLSID",
                 p + ".1\\CLSID : @ = sz:" + row.clsidText,
                 p,
                 p + " : @ = sz:" + display,
                 p + "\\CurVer",
                 p + "\\CurVer : @ = sz:" + p + ".1",
                 g,
                 g + " : @ = sz:" + display,
                 g + "\\InprocServer32",
                 g + "\\InprocServer32 : @ = sz:" + modulePath,
                 g + "\\InprocServer32 : ThreadingModel = sz:" + model};
  if (!page) {
    lines.insert(lines.end(),
                 {g + "\\ProgID", g + "\\ProgID : @ = sz:" + p + ".1",
                  g + "\\VersionIndependentProgID", g + "\\VersionIndependentProgID : @ = sz:" + p,
                  g + "\\TypeLib", g + "\\TypeLib : @ = sz:" + typeLib});
  }
  if (row.filter != nullptr) {
    lines.insert(lines.end(), {g + "\\Filter", g + "\\Filter : @ = sz:" + row.filter,
                               g + "\\Extension", g + "\\Extension : @ = sz:" + row.extensions[0]});
    for (size_t i = 1; i < row.extensions.size(); ++i) {
      lines.push_back(g + "\\Extension : " + row.extensions[i] + " = sz:" + row.extensions[i]);
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The registry lines of one class: its two ProgID keys and its class key (the category
// memberships under it excluded, they are checked through the categories manager).
inline Lines ActualClassKeys(const ClassRow& row) {
  Lines lines;
  const std::string g = Upper("CLSID\\" + std::string(row.clsidText));
  for (const std::string& line : DumpRegistry()) {
    const std::string up = Upper(line);
    const bool progKey = line.rfind(std::string(row.progId) + ".1", 0) == 0 || line == row.progId ||
                         line.rfind(std::string(row.progId) + " ", 0) == 0 ||
                         line.rfind(std::string(row.progId) + "\\", 0) == 0;
    const bool classKey =
        up.rfind(g, 0) == 0 && up.find("IMPLEMENTED CATEGORIES") == std::string::npos;
    if (progKey || classKey) lines.push_back(line);
  }
  return lines;
}

// The names of the rows whose classes the categories manager lists in catid.
inline std::set<std::string> Members(REFCATID catid, const std::vector<ClassRow>& rows) {
  std::set<std::string> out;
  comrt::ComPtr<ICatInformation> info;
  EXPECT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL,
                             IID_ICatInformation, info.PutVoid()),
            S_OK);
  if (!info) return out;
  comrt::ComPtr<IEnumGUID> members;
  CATID wanted = catid;
  if (FAILED(info->EnumClassesOfCategories(1, &wanted, 0, nullptr, members.Put()))) return out;
  CLSID clsid{};
  ULONG fetched = 0;
  while (members->Next(1, &clsid, &fetched) == S_OK) {
    for (const ClassRow& row : rows) {
      if (*row.clsid == clsid) out.insert(row.name);
    }
  }
  return out;
}

}  // namespace vxtest
