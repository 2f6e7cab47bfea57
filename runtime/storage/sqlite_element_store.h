// SqliteElementStore: streams as rows of one SQLite file, shared safely between processes
// (write-ahead log, busy timeout, every Apply one transaction).
#pragma once

#include <memory>
#include <string>

#include "element_store.h"

struct sqlite3;

namespace comrt {

class SqliteElementStore final : public ElementStore {
 public:
  // Opens an existing storage file (read-only when it cannot be written): STG_E_FILENOTFOUND
  // when missing, STG_E_DOCFILECORRUPT when SQLite finds it damaged, STG_E_INVALIDHEADER when
  // it is not one of ours.
  static HRESULT Open(const std::string& path, std::unique_ptr<SqliteElementStore>* store);
  // Creates a new storage file; an existing one is replaced only when replace is set, else
  // STG_E_FILEALREADYEXISTS.
  static HRESULT Create(const std::string& path, bool replace,
                        std::unique_ptr<SqliteElementStore>* store);
  // The names of the streams that can still be read in a damaged file, as far as it reads.
  static std::vector<std::string> ReadableNames(const std::string& path);
  ~SqliteElementStore() override;
  SqliteElementStore(const SqliteElementStore&) = delete;
  SqliteElementStore& operator=(const SqliteElementStore&) = delete;

  HRESULT Read(const std::string& name, std::vector<uint8_t>* bytes,
               std::string* stored = nullptr) override;
  HRESULT List(std::vector<ElementInfo>* elements) override;
  HRESULT Apply(const std::vector<ElementChange>& changes) override;

 private:
  explicit SqliteElementStore(sqlite3* db) : db_(db) {}
  HRESULT CheckLayout();
  HRESULT CheckMarker();
  HRESULT CheckSchema();
  HRESULT CreateLayout();
  HRESULT ApplyInTransaction(const std::vector<ElementChange>& changes);
  HRESULT Execute(const char* sql);

  sqlite3* db_;
};

}  // namespace comrt
