#include "data/tables_aside.hpp"

#include "platform/files.hpp"

namespace tarvel::data {

namespace fs = std::filesystem;

namespace {

std::vector<std::unique_ptr<dbase::Table>> hold(dbase::Database& db, const std::vector<std::string>& tables,
                                                const TablesAsideOptions& options) {
  std::vector<std::unique_ptr<dbase::Table>> held;
  for (const std::string& name : tables) {
    auto t = std::make_unique<dbase::Table>(&db);
    t->setTableName(name);
    // Read only: a writer's open might mend the files, and its close write
    // an index, in the folder itself.
    t->setReadOnly(true);
    t->openExclusive();
    if (options.check) options.check(*t, name);
    held.push_back(std::move(t));
  }
  return held;
}

}  // namespace

TablesAside::TablesAside(dbase::Database& db, const std::vector<std::string>& tables, TablesAsideOptions options)
    : held_(hold(db, tables, options)), set_(db.folder()) {
  syncsLater_.emplace(set_);
  for (const std::string& name : tables)
    for (const fs::path& f : db.tableFiles(name)) set_.copyIn(f, f.filename().string());
  aside_.setDatabaseName("Tarvel");
  aside_.clearParams();
  aside_.addParam("Path=" + set_.at().string());
  aside_.open();
  if (!options.openCopies) return;
  for (const std::string& name : tables) {
    auto copy = std::make_unique<dbase::Table>(&aside_);
    copy->setTableName(name);
    copy->open();
    copies_.emplace_back(name, std::move(copy));
  }
}

// The members go in the right order by themselves: the copies close (their
// errors no longer matter), the hidden folder goes, the held tables let go.
TablesAside::~TablesAside() = default;

dbase::Table& TablesAside::table(const std::string& name) {
  for (auto& [n, t] : copies_)
    if (files::equalsNoCase(n, name)) return *t;
  throw dbase::DbError("La tabla «" + name + "» no se está reescribiendo");
}

void TablesAside::copyIn(const fs::path& from, std::string_view name) { set_.copyIn(from, name); }

void TablesAside::commit() {
  for (auto& [n, t] : copies_) t->close();
  // The set's commit puts everything of the hidden folder on the disk.
  syncsLater_.reset();
  // Let go before the swap rather than after it: once the new tables are
  // in, nothing may fail any more.
  for (auto& t : held_) t->close();
  set_.commit();
}

}  // namespace tarvel::data
