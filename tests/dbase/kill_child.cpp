// The child of the kill test (kill_test.py), killed at random moments.
//
//   kill_child write FOLDER   appends rows to table "golpes" for ever, saying
//                             "posted ID" on stdout once each post returned;
//                             every 40 posts it closes the table (which writes
//                             the .mdx) and opens it again, every 100 it
//                             flushes.
//   kill_child check FOLDER   clears what the killed writer left in the
//                             folder and opens the table for writing, as a
//                             program opening the folder would after the
//                             crash, checks it and says "rows N maxid M"
//                             (exit status 1 on a fault).
#include <cstdio>
#include <cstring>
#include <string>

#include "dbase/dbase.hpp"
#include "dbase/mdx.hpp"
#include "platform/aside.hpp"

using namespace tarvel::dbase;

namespace {

std::string nameOf(long id) { return "Alumno " + std::to_string(id); }

void connect(Database& db, const char* folder) {
  db.setDatabaseName("Tarvel");
  db.addParam(std::string("Path=") + folder);
  db.open();
}

int write(const char* folder) {
  Database db;
  connect(db, folder);
  if (!db.tableExists("golpes"))
    db.createTable("golpes",
                   {{"ID", FieldType::SmallInt, 8}, {"NOMBRE", FieldType::String, 30}, {"NOTA", FieldType::Memo}},
                   {{"ID", "ID"}, {"NOMBRE", "NOMBRE"}});
  Table t(&db);
  t.setTableName("golpes");
  t.open();
  long next = t.recordCount() + 1;
  for (long n = 1;; ++n) {
    t.append();
    t.field("ID").setInteger(static_cast<int>(next));
    t.field("NOMBRE").setString(nameOf(next));
    if (next % 3 == 0) t.field("NOTA").setString("Nota " + std::to_string(next));
    t.post();
    std::printf("posted %ld\n", next);
    std::fflush(stdout);
    ++next;
    if (n % 100 == 0) t.flush();
    if (n % 40 == 0) {
      t.close();
      t.open();
    }
  }
}

int check(const char* folder) {
  tarvel::files::clearLeftovers(folder);
  Database db;
  connect(db, folder);
  Table t(&db);
  t.setTableName("golpes");
  t.open();
  int faults = 0;
  long rows = 0, maxId = 0;
  for (t.first(); !t.eof(); t.next()) {
    ++rows;
    const long id = t.field("ID").asInteger();
    maxId = std::max(maxId, id);
    if (id != rows || t.field("NOMBRE").asString() != nameOf(id) ||
        t.field("NOTA").asString() != (id % 3 == 0 ? "Nota " + std::to_string(id) : "")) {
      std::printf("fault: row %ld holds id %ld, name «%s»\n", rows, id, t.field("NOMBRE").asString().c_str());
      ++faults;
    }
  }
  // Every tag orders every row.
  for (const std::string& tag : t.indexTagNames()) {
    t.setIndexName(tag);
    if (t.recordCount() != rows) {
      std::printf("fault: tag %s holds %d rows of %ld\n", tag.c_str(), t.recordCount(), rows);
      ++faults;
    }
  }
  t.close();
  // The index as written by the close holds every row.
  auto mdx = detail::readMdx(db.folder() / "golpes.mdx");
  for (std::size_t i = 0; i < mdx.tags.size(); ++i) {
    if (static_cast<long>(mdx.entries[i].size()) != rows) {
      std::printf("fault: the .mdx tag %s holds %zu entries of %ld\n", mdx.tags[i].name.c_str(),
                  mdx.entries[i].size(), rows);
      ++faults;
    }
  }
  std::printf("rows %ld maxid %ld\n", rows, maxId);
  return faults == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kill_child write|check FOLDER\n");
    return 2;
  }
  try {
    if (std::strcmp(argv[1], "write") == 0) return write(argv[2]);
    if (std::strcmp(argv[1], "check") == 0) return check(argv[2]);
  } catch (const DbError& e) {
    std::printf("error: %s\n", e.what());
    return 1;
  }
  return 2;
}
