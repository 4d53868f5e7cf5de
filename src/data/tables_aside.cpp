#include "data/tables_aside.hpp"

#include "platform/files.hpp"

namespace tarvel::data {

namespace fs = std::filesystem;

TablesAside::TablesAside(dbase::Database& db, const std::vector<std::string>& tables) : set_(db.folder()) {
  // Nothing written in the hidden folder needs to be on the disk before the
  // set's commit, which puts every file there on the disk, side by side,
  // before any of them takes its name. The syncs of the copies and of the
  // engine's writes there are left to it: the batch only notes them, and is
  // given up rather than committed.
  files::SyncBatch writesLater;
  for (const std::string& name : tables) {
    auto held = std::make_unique<dbase::Table>(&db);
    held->setTableName(name);
    // Read only: a writer's open might mend the files, and its close write
    // an index, in the data folder itself.
    held->setReadOnly(true);
    held->openExclusive();
    held_.push_back(std::move(held));

    const fs::path dbf = db.findTableFile(name);
    set_.copyIn(dbf, dbf.filename().string());
    for (const char* ext : {".mdx", ".dbt"}) {
      const fs::path other = files::findInFolder(dbf.parent_path(), dbf.stem().string() + ext);
      if (!other.empty()) set_.copyIn(other, other.filename().string());
    }
  }
  aside_.setDatabaseName("Tarvel");
  aside_.clearParams();
  aside_.addParam("Path=" + set_.at().string());
  aside_.open();
  for (const std::string& name : tables) {
    auto copy = std::make_unique<dbase::Table>(&aside_);
    copy->setTableName(name);
    copy->open();
    copies_.emplace_back(name, std::move(copy));
  }
}

// The members go in the right order by themselves: the copies close (their
// errors no longer matter), the held tables let go, the hidden folder goes.
TablesAside::~TablesAside() = default;

dbase::Table& TablesAside::table(const std::string& name) {
  for (auto& [n, t] : copies_)
    if (files::equalsNoCase(n, name)) return *t;
  throw dbase::DbError("La tabla «" + name + "» no se está reescribiendo");
}

void TablesAside::commit() {
  {
    files::SyncBatch writesLater;  // as in the constructor
    for (auto& [n, t] : copies_) t->close();
  }
  // Let go before the swap rather than after it: once the new tables are
  // in, nothing may fail any more.
  for (auto& t : held_) t->close();
  set_.commit();
}

}  // namespace tarvel::data
