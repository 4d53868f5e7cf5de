// The engine on a failing disk (the preloaded fault library): a change the
// caller was told failed is not in the files, one it was told went well is
// there whole, the index never counts rows the .dbf lacks, nothing ends by
// a signal, and the tables open for writing afterwards. The child
// (fault_child.cpp) does the work; what it left is read back here by the
// engine and by python3-dbfread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "dbase/dbase.hpp"
#include "dbase/mdx.hpp"
#include "fault_workload.hpp"
#include "sweep.hpp"

#ifndef TARVEL_FAULT_CHILD
#error "TARVEL_FAULT_CHILD must name the engine's fault child"
#endif
#ifndef TARVEL_DBFREAD_DUMP
#error "TARVEL_DBFREAD_DUMP must name tests/dbase/dbfread_dump.py"
#endif

namespace fs = std::filesystem;

namespace tarvel::dbase::faults {
namespace {

// The steps a child said had failed ("paso K: ..."), in order.
std::vector<std::size_t> failedSteps(const std::string& message) {
  std::vector<std::size_t> out;
  std::istringstream lines(message);
  for (std::string l; std::getline(lines, l);) {
    unsigned long k = 0;
    if (std::sscanf(l.c_str(), "paso %lu:", &k) == 1) out.push_back(k);
  }
  return out;
}

std::string alumnoLine(const Alumno& a) {
  return std::to_string(a.n) + " | " + a.exped + " | " + a.nombre + " | " + a.tnc + " | " + std::to_string(a.nalum);
}
std::string notaLine(const Nota& x) { return std::to_string(x.id) + " | " + x.asig + " | " + x.texto; }

std::vector<std::string> liveLines(const Model& m, const std::string& table) {
  std::vector<std::string> out;
  if (table == "alumnos") {
    for (const Alumno& a : m.alumnos)
      if (!a.deleted) out.push_back(alumnoLine(a));
  } else {
    for (const Nota& x : m.notas)
      if (!x.deleted) out.push_back(notaLine(x));
  }
  return out;
}

std::uint32_t recordCount(const Model& m, const std::string& table) {
  return static_cast<std::uint32_t>(table == "alumnos" ? m.alumnos.size() : m.notas.size());
}
bool liveRecord(const Model& m, const std::string& table, std::uint32_t recno) {
  return table == "alumnos" ? !m.alumnos[recno - 1].deleted : !m.notas[recno - 1].deleted;
}

// python3-dbfread, started once and asked for one table after the other
// (a sweep reads back hundreds of tables; starting Python for each would
// take most of its time).
class Dbfread {
 public:
  Dbfread() {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::execl("/usr/bin/python3", "python3", TARVEL_DBFREAD_DUMP, "--serve", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
  }
  ~Dbfread() {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  // The rows, one line each, fields joined by " | "; the field list left out.
  std::vector<std::string> rows(const fs::path& dbf) {
    std::vector<std::string> lines;
    if (!to_ || !from_) {
      ADD_FAILURE() << "python3-dbfread did not start";
      return lines;
    }
    std::fprintf(to_, "%s\n", dbf.c_str());
    std::fflush(to_);
    std::string line;
    for (int c; (c = std::fgetc(from_)) != EOF;) {
      if (c != '\n') {
        line.push_back(static_cast<char>(c));
        continue;
      }
      if (line == "\x1e") break;
      lines.push_back(line);
      line.clear();
    }
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

void connect(Database& db, const fs::path& folder) {
  db.setDatabaseName("Tarvel");
  db.addParam("Path=" + folder.string());
  db.open();
}

// The engine's rows, read without mending anything.
std::vector<std::string> engineLines(const fs::path& folder, const std::string& table) {
  Database db;
  connect(db, folder);
  Table t(&db);
  t.setTableName(table);
  t.setReadOnly(true);
  t.open();
  std::vector<std::string> out;
  for (t.first(); !t.eof(); t.next()) {
    std::string line;
    for (int i = 0; i < t.fieldCount(); ++i) line += (i ? " | " : "") + t.field(i).asString();
    out.push_back(line);
  }
  t.close();
  return out;
}

// Every entry of every tag of the .mdx names a record the .dbf has; with
// `whole`, each tag holds each record once, in the order the engine gives
// its live rows by that tag (built from the rows, not from the file).
void expectIndex(const fs::path& folder, const std::string& table, const Model& m, bool whole) {
  SCOPED_TRACE(table + (whole ? ": index in step with the rows" : ": index counts no missing row"));
  const std::uint32_t count = recordCount(m, table);
  const detail::MdxContents mdx = detail::readMdx(folder / (table + ".mdx"));
  Database db;
  connect(db, folder);
  Table t(&db);
  t.setTableName(table);
  t.setReadOnly(true);
  t.open();
  for (std::size_t i = 0; i < mdx.tags.size(); ++i) {
    std::vector<std::uint32_t> recnos, live;
    for (const detail::MdxEntry& e : mdx.entries[i]) {
      EXPECT_TRUE(e.recno >= 1 && e.recno <= count) << "tag " << mdx.tags[i].name << " names record " << e.recno
                                                    << " of " << count;
      recnos.push_back(e.recno);
      if (e.recno >= 1 && e.recno <= count && liveRecord(m, table, e.recno)) live.push_back(e.recno);
    }
    if (!whole) continue;
    std::vector<std::uint32_t> sorted = recnos, all(count);
    std::sort(sorted.begin(), sorted.end());
    for (std::uint32_t r = 0; r < count; ++r) all[r] = r + 1;
    EXPECT_EQ(sorted, all) << "tag " << mdx.tags[i].name;
    t.setIndexName(mdx.tags[i].name);
    std::vector<std::uint32_t> engine;
    for (t.first(); !t.eof(); t.next()) engine.push_back(static_cast<std::uint32_t>(t.recNo()));
    EXPECT_EQ(live, engine) << "tag " << mdx.tags[i].name;
  }
  t.close();
}

ino_t inodeOf(const fs::path& p) {
  struct stat sb {};
  return ::stat(p.c_str(), &sb) == 0 ? sb.st_ino : 0;
}

// Opens every table for writing and closes it, as the program's next run
// does; says whether an index had to be written again (found out of step).
bool reopenForWriting(const fs::path& folder, const std::vector<std::string>& tables) {
  bool rewritten = false;
  Database db;
  connect(db, folder);
  for (const std::string& name : tables) {
    const ino_t before = inodeOf(folder / (name + ".mdx"));
    Table t(&db);
    t.setTableName(name);
    EXPECT_NO_THROW({
      t.open();
      t.close();
    }) << name;
    rewritten = rewritten || inodeOf(folder / (name + ".mdx")) != before;
  }
  return rewritten;
}

class EngineFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fault::scratchFolder("tarvel_dbase_faults");
    clean_ = root_ / "limpio";
    work_ = root_ / "datos";
    fs::create_directories(clean_);
    fs::create_directories(work_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void reset() {
    fs::remove_all(work_);
    fs::copy(clean_, work_);
  }

  // alumnos and notas with the rows the work starts from.
  void makeWorkTables() {
    Database db;
    connect(db, clean_);
    db.createTable("alumnos", alumnosFields(), alumnosTags());
    db.createTable("notas", notasFields(), notasTags());
    const Model m = initialModel();
    Table a(&db), n(&db);
    a.setTableName("alumnos");
    a.open();
    for (const Alumno& x : m.alumnos) {
      a.append();
      a.field("N").setInteger(x.n);
      a.field("EXPED").setString(x.exped);
      a.field("NOMBRE").setString(x.nombre);
      a.field("TNC").setString(x.tnc);
      a.field("NALUM").setInteger(x.nalum);
      a.post();
    }
    a.close();
    n.setTableName("notas");
    n.open();
    for (const Nota& x : m.notas) {
      n.append();
      n.field("ID").setInteger(x.id);
      n.field("ASIG").setString(x.asig);
      n.field("TEXTO").setString(x.texto);
      n.post();
    }
    n.close();
    reset();
  }

  // Judges what a run of `spec` left: the rows of the steps that did not
  // fail (in `all` mode the child goes on after a failure, else it stops).
  void judgeWork(const fault::Outcome& r, const std::string& spec, bool all) {
    const std::vector<Step> steps = parseSteps(spec);
    const std::vector<std::size_t> failed = failedSteps(r.message);
    if (r.status == 0) {
      EXPECT_TRUE(failed.empty());
    }
    if (r.status == 2 && !all && r.message.find("apertura") == std::string::npos) {
      EXPECT_EQ(failed.size(), 1u) << r.message;
    }
    // Each sync, close and rename of this work is of something it wrote
    // (the work writes to both tables before each close), so none may fail
    // unseen: a close that reports a network file system's failed write-back
    // is that write's only trace.
    if (r.failed > 0 && (r.fault.op == "fsync" || r.fault.op == "close" || r.fault.op == "rename")) {
      EXPECT_EQ(r.status, 2) << "a failing " << r.fault.op << " was not reported";
    }
    Model m = initialModel();
    for (std::size_t k = 0; k < steps.size(); ++k) {
      const bool stepFailed = std::find(failed.begin(), failed.end(), k) != failed.end();
      if (stepFailed && !all) break;
      if (r.message.find("apertura") != std::string::npos) break;
      if (!stepFailed) apply(m, steps[k]);
    }
    for (const std::string table : {"alumnos", "notas"}) {
      SCOPED_TRACE(table);
      const std::vector<std::string> want = liveLines(m, table);
      EXPECT_EQ(engineLines(work_, table), want) << "read by the engine";
      EXPECT_EQ(dbfread_.rows(work_ / (table + ".dbf")), want) << "read by python3-dbfread";
      expectIndex(work_, table, m, r.status == 0);
    }
    // A whole run leaves indexes the next open finds in step.
    const bool rewritten = reopenForWriting(work_, {"alumnos", "notas"});
    if (r.status == 0) {
      EXPECT_FALSE(rewritten) << "the open found an index out of step";
    }
    for (const std::string table : {"alumnos", "notas"}) expectIndex(work_, table, m, true);
  }

  fs::path root_, clean_, work_;
  Dbfread dbfread_;
};

// Every kind of change, a flush, a close and open and an emptying: after a
// single failing call (or every call from one on) of each kind, the child
// says which step failed and the tables hold exactly the steps before it.
TEST_F(EngineFaultTest, EveryChangeIsWholeOrNotInTheFilesOnAFailingDisk) {
  makeWorkTables();
  const fault::Command cmd{{TARVEL_FAULT_CHILD, "work", work_.string(), kWorkload}, {}, {}};
  fault::SweepOptions options;
  options.mayBeAbsent = {"unlink"};  // nothing here removes a file unless a write failed
  const fault::Totals t = fault::sweep(
      cmd, work_, [&](const fault::Outcome& r) { judgeWork(r, kWorkload, false); }, [&] { reset(); }, options);
  EXPECT_GT(t.reported, 0);
}

// One change whose writes fail at each position, alone (the child goes on
// with the next change and the closes) or from there on (a disk that is
// full: what the change wrote cannot be written back either, and only
// cutting the file gives it back): the failed change is in no reader's
// rows, a change that went well is, and the close neither crashes nor
// writes an index of the wrong rows. (An append whose header write failed
// used to raise the count without its keys: the close then sorted past
// them and died.)
TEST_F(EngineFaultTest, EachWriteOfAChangeFailingLeavesTheOtherChangesWhole) {
  makeWorkTables();
  struct Case {
    const char* what;
    const char* spec;
  };
  const Case cases[] = {
      {"append", "A9,A10,C"},        {"edit of a key", "E2,A9,C"},      {"delete", "D3,A9,C"},
      {"append with a memo", "N9,N10,C"}, {"edit of a memo", "M3,N9,C"}, {"emptying", "Z,N9,C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fault::Command cmd{{TARVEL_FAULT_CHILD, "all", work_.string(), c.spec}, {}, {}};
    const fault::Outcome clean = fault::runUnder(cmd, work_, {"write", 1L << 40, true});
    ASSERT_TRUE(clean.libraryReported);
    ASSERT_EQ(clean.status, 0) << clean.describe();
    reset();
    for (const bool only : {true, false}) {
      bool firstFailedAlone = false;
      for (long n = 1; n <= clean.counted; ++n) {
        const fault::Outcome r = fault::runUnder(cmd, work_, {"write", n, only});
        SCOPED_TRACE(r.describe());
        EXPECT_EQ(r.signal, 0);
        // 0 only where the write gave back room (an emptying's memo header).
        EXPECT_TRUE(r.status == 2 || r.status == 0);
        const std::vector<std::size_t> failed = failedSteps(r.message);
        if (failed == std::vector<std::size_t>{0}) firstFailedAlone = true;
        judgeWork(r, c.spec, true);
        reset();
      }
      if (only) {
        EXPECT_TRUE(firstFailedAlone) << "no write of the change failed it alone";
      }
    }
  }
}

// A program that leaves its tables (and a batch it never committed) to the
// destructors on a failing disk is not ended by them: they close quietly.
TEST_F(EngineFaultTest, DestructorsCloseQuietlyOnAFailingDisk) {
  makeWorkTables();
  const fault::Command cmd{{TARVEL_FAULT_CHILD, "leave", work_.string(), "A9,N9,E2"}, {}, {}};
  for (const char* op : {"write", "fsync", "close", "rename"}) {
    const fault::Outcome clean = fault::runUnder(cmd, work_, {op, 1L << 40, false});
    reset();
    for (long n = 1; n <= clean.counted; ++n) {
      const fault::Outcome r = fault::runUnder(cmd, work_, {op, n, false});
      SCOPED_TRACE(r.describe());
      EXPECT_EQ(r.signal, 0);
      EXPECT_TRUE(r.status == 0 || r.status == 2);
      reset();
    }
  }
}

// The changes of a table set (creations over old tables, an index made
// again, a removal, a rename): each is done whole, or (the one that failed)
// leaves the old table or none of its files, and the later ones are not
// begun.
TEST_F(EngineFaultTest, TableSetChangesAreWholeOrNotDoneOnAFailingDisk) {
  {
    Database db;
    connect(db, clean_);
    const auto fill = [&db](const std::string& name, int rows, bool memo) {
      Table t(&db);
      t.setTableName(name);
      t.open();
      for (int i = 1; i <= rows; ++i) {
        t.append();
        t.field(0).setInteger(i);
        t.field(1).setString(memo ? "Memo " + std::to_string(i) + " ÚLTIMA" : "Ñandú " + std::to_string(i));
        t.post();
      }
      t.close();
    };
    const std::vector<FieldDef> nombre = {{"N", FieldType::SmallInt}, {"NOMBRE", FieldType::String, 20}};
    db.createTable("tipos2", {{"N", FieldType::SmallInt}, {"TNC", FieldType::String, 9}}, {{"N", "N"}});
    fill("tipos2", 3, false);
    db.createTable("conex", {{"TNC", FieldType::String, 9}, {"CON", FieldType::String, 3}}, {{"TNC", "TNC"}});
    fill("conex", 2, false);
    db.createTable("huerfana", nombre, nombreTags());
    fill("huerfana", 3, false);
    db.createTable("borrar", {{"N", FieldType::SmallInt}, {"NOTA", FieldType::Memo}}, {{"N", "N"}});
    fill("borrar", 2, true);
    db.createTable("viejo", nombre, nombreTags());
    fill("viejo", 3, false);
  }
  fs::remove(clean_ / "huerfana.mdx");

  // What a table is: its files, fields, tags (a descending one marked) and rows.
  struct State {
    std::set<std::string> files;
    std::vector<std::string> fields, tags, rows;
    bool operator==(const State&) const = default;
  };
  const auto stateOf = [](const fs::path& folder, const std::string& name) {
    State s;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string f = e.path().filename().string();
      if (f.rfind(name + ".", 0) == 0) s.files.insert(f);
    }
    if (!s.files.count(name + ".dbf")) return s;
    Database db;
    connect(db, folder);
    Table t(&db);
    t.setTableName(name);
    t.setReadOnly(true);
    t.open();
    for (int i = 0; i < t.fieldCount(); ++i) s.fields.push_back(t.fieldDef(i).name);
    for (const IndexDef& d : t.indexDefs()) s.tags.push_back(d.name + (d.descending ? " desc" : ""));
    for (t.first(); !t.eof(); t.next()) {
      std::string line;
      for (int i = 0; i < t.fieldCount(); ++i) line += (i ? " | " : "") + t.field(i).asString();
      s.rows.push_back(line);
    }
    t.close();
    return s;
  };
  const std::vector<std::string> names = {"tipos2", "conex", "nuevo", "huerfana", "borrar", "viejo", "renombrado"};
  // The step that changes each table.
  const std::map<std::string, std::size_t> stepOf = {{"tipos2", 0}, {"conex", 1}, {"nuevo", 2}, {"huerfana", 3},
                                                     {"borrar", 4}, {"viejo", 5}, {"renombrado", 5}};
  reset();
  std::map<std::string, State> before, after;
  for (const std::string& n : names) before[n] = stateOf(work_, n);
  const fault::Command cmd{{TARVEL_FAULT_CHILD, "create", work_.string()}, {}, {}};
  ASSERT_EQ(fault::runUnder(cmd, work_, {}).status, 0);
  for (const std::string& n : names) after[n] = stateOf(work_, n);
  ASSERT_EQ(after["tipos2"].tags, (std::vector<std::string>{"N", "TNC", "NALUM desc"}));
  ASSERT_TRUE(after["conex"].files == std::set<std::string>{"conex.dbf"});
  ASSERT_TRUE(after["renombrado"].rows == before["viejo"].rows && after["viejo"].files.empty());
  reset();

  const auto check = [&](const fault::Outcome& r) {
    const std::vector<std::size_t> failed = failedSteps(r.message);
    const std::size_t stop = r.status == 0 ? 6 : (failed.empty() ? 0 : failed.front());
    if (r.status == 2) {
      EXPECT_EQ(failed.size(), 1u) << r.message;
    }
    for (const std::string& n : names) {
      SCOPED_TRACE(n);
      const State now = stateOf(work_, n);
      const std::size_t k = stepOf.at(n);
      if (k < stop) {
        EXPECT_EQ(now, after[n]) << "a change reported done is not whole";
      } else if (k > stop) {
        EXPECT_EQ(now, before[n]) << "a change after the failure was begun";
      } else if (n == "viejo" || n == "renombrado") {
        // A rename that fails puts back what it renamed, or says what it left.
        if (r.message.find("quedan con el nombre nuevo") == std::string::npos) {
          EXPECT_EQ(now, before[n]);
        }
      } else {
        // The one that failed: the old table's rows are still there (an
        // index removed before the failure is made again at the next open),
        // or, for a table made again, none of its files.
        const bool oldRows = now.rows == before[n].rows && now.fields == before[n].fields;
        const bool gone = now.files.empty() && (n == "tipos2" || n == "conex" || n == "nuevo");
        const bool memoLeft = n == "borrar" && now.files == std::set<std::string>{"borrar.dbt"} &&
                              r.message.find("borrar.dbt") != std::string::npos;
        EXPECT_TRUE(oldRows || gone || memoLeft) << ::testing::PrintToString(now.files) << " "
                                                 << ::testing::PrintToString(now.rows);
      }
    }
    // What is there opens for writing.
    std::vector<std::string> present;
    for (const std::string& n : names)
      if (fs::exists(work_ / (n + ".dbf"))) present.push_back(n);
    reopenForWriting(work_, present);
  };
  fault::SweepOptions options;
  const fault::Totals t = fault::sweep(cmd, work_, check, [&] { reset(); }, options);
  EXPECT_GT(t.reported, 0);
}

}  // namespace
}  // namespace tarvel::dbase::faults
