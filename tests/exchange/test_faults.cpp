// A disk that starts failing under the import, the export and "Salvar datos
// como": each runs in its own process with a preloaded library that makes
// every write, sync or rename under the test's folder fail from its Nth call
// on, for every N until a run meets no fault (writes: a spread of N). Every
// failure must be reported (exit status 2), none as success, and nothing
// half made may be left visible: the data folder stays the old one (or is
// the complete new one), each byte copy is old or whole, a new folder of
// "Salvar datos como" is not there at all.
#include <sys/wait.h>

#include <functional>

#include "fixture.hpp"

#ifndef TARVEL_FAULT_LIBRARY
#error "TARVEL_FAULT_LIBRARY must name the fault-injection library"
#endif

namespace tarvel::exchange::test {
namespace {

struct Outcome {
  int status = -1;
  std::string message;  // stderr without the library's own line
  long counted = 0, failed = 0;
};

std::string inQuotes(const std::string& s) { return "'" + s + "'"; }

Outcome runFailing(const std::string& command, const char* op, long after, const fs::path& dir) {
  const std::string line = std::string("TARVEL_FAULT_OP=") + op + " TARVEL_FAULT_AFTER=" + std::to_string(after) +
                           " TARVEL_FAULT_DIR=" + inQuotes(dir.string()) + " LD_PRELOAD=" + inQuotes(TARVEL_FAULT_LIBRARY) +
                           " " + command + " 2>&1 >/dev/null";
  int raw = 0;
  const std::string out = run(line, &raw);
  Outcome o;
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::istringstream lines(out);
  for (std::string l; std::getline(lines, l);) {
    char name[16];
    if (std::sscanf(l.c_str(), "fault-inject: %15s %ld counted, %ld failed", name, &o.counted, &o.failed) == 3)
      continue;
    o.message += l;
  }
  return o;
}

// Every N for syncs and renames, a spread for the many writes.
std::vector<long> callsToFail(const std::string& op, long counted) {
  std::vector<long> ns;
  if (op != "write") {
    for (long n = 1; n <= counted + 1; ++n) ns.push_back(n);
    return ns;
  }
  for (long n = 1; n <= counted; n = n < 8 ? n + 1 : n * 3 / 2) ns.push_back(n);
  ns.push_back(counted);
  ns.push_back(counted + 1);
  return ns;
}

// Runs the command failing at each N of each kind of call; `check` judges a
// run that met a fault, `reset` puts the folders back before the next one.
void sweep(const std::string& command, const fs::path& dir, const std::function<void(const Outcome&)>& check,
           const std::function<void()>& reset) {
  for (const std::string op : {"fsync", "rename", "write"}) {
    const Outcome clean = runFailing(command, op.c_str(), 1L << 40, dir);
    ASSERT_EQ(clean.status, 0) << clean.message;
    reset();
    for (const long n : callsToFail(op, clean.counted)) {
      SCOPED_TRACE(op + " fails from call " + std::to_string(n) + " of " + std::to_string(clean.counted));
      const Outcome o = runFailing(command, op.c_str(), n, dir);
      if (o.failed == 0) {
        EXPECT_EQ(o.status, 0) << o.message << " (" << o.counted << " counted)";
      } else {
        EXPECT_EQ(o.status, 2) << "a failed " << op << " was " << (o.status == 0 ? "reported as success" : "not reported as such")
                               << ": " << o.message;
        EXPECT_FALSE(o.message.empty());
        check(o);
      }
      reset();
    }
  }
}

// Entries of a folder that a failure may not leave: the hidden work of ours.
std::vector<std::string> hiddenWork(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().filename().string().rfind(".tarvel-", 0) == 0) out.push_back(e.path().string());
  return out;
}

void copyFolder(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::remove_all(to, ec);
  fs::create_directories(to.parent_path());
  fs::copy(from, to, fs::copy_options::recursive);
}

std::string exchangeRun() { return inQuotes(TARVEL_EXCHANGE_RUN); }

TEST_F(ExchangeTest, AFailingDiskNeverLeavesHalfAnImport) {
  writeSchool(smallSchool());
  const fs::path program = root_ / "programa";
  const fs::path folder = program / "datos";
  fs::create_directories(program);
  Database db;
  importDataFolder(db, ex(), folder.string());
  db.close();
  std::ofstream(folder / "notas.txt") << "kept";
  const Snapshot old = snapshot(folder);
  copyFolder(folder, root_ / "old");
  // The new data: one more student.
  sample::School more = smallSchool();
  more.students.push_back({"E4", "Nueva, Eva", "M", "ESO", "1", "", "", false, {"MAT"}});
  writeSchool(more);
  const fs::path reference = root_ / "referencia";
  copyFolder(root_ / "old", reference / "datos");
  importDataFolder(db, ex(), (reference / "datos").string());
  db.close();
  const Snapshot fresh = snapshot(reference / "datos");

  const std::string command =
      "cd " + inQuotes(program.string()) + " && " + exchangeRun() + " import " + inQuotes(ex()) + " datos";
  sweep(
      command, program,
      [&](const Outcome&) {
        const Snapshot now = snapshot(folder);
        // The old folder as it was, or (a failed sync after the swap) the
        // whole new one: never a mix.
        EXPECT_TRUE(now == old || now == fresh) << "half-made data folder: " << ::testing::PrintToString(changedFiles(now, old));
        EXPECT_EQ(hiddenWork(program), std::vector<std::string>{});
      },
      [&] {
        if (snapshot(folder) != old) copyFolder(root_ / "old", folder);
      });
}

class ExportFaultTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    writeSchool(smallSchool());
    Database db;
    importDataFolder(db, ex(), data_);
    Table tipgrup(&db);
    tipgrup.setTableName("tipgrup");
    tipgrup.open();
    tipgrup.append();
    tipgrup.field("TNC").setString("MESO1");
    tipgrup.field("GRUPO").setString("A");
    tipgrup.field("TNCG").setString("MESO1A");
    tipgrup.post();
    tipgrup.close();
  }
};

TEST_F(ExportFaultTest, EveryFailedWriteIsReportedAndEveryCopyIsWholeOrOld) {
  // Older copies in the exchange folder, to be replaced.
  for (const char* name : {"TIPGRUP.DBF", "TIPGRUP.MDX", "CONEX.DBF", "CONEX.MDX"})
    std::ofstream(ex_ / name) << "older copy of " << name;
  copyFolder(ex_, root_ / "old");
  const Snapshot old = snapshot(ex_);
  const std::string command = exchangeRun() + " export " + inQuotes(data_) + " " + inQuotes(ex());
  ASSERT_EQ(std::system(command.c_str()), 0);
  const Snapshot fresh = snapshot(ex_);
  copyFolder(root_ / "old", ex_);

  sweep(
      command, root_,
      [&](const Outcome&) {
        const Snapshot now = snapshot(ex_);
        for (const char* name : {"TIPGRUP.DBF", "TIPGRUP.MDX", "CONEX.DBF", "CONEX.MDX"})
          EXPECT_TRUE(now.at(name) == old.at(name) || now.at(name) == fresh.at(name)) << name << " is half made";
        EXPECT_EQ(hiddenWork(ex_), std::vector<std::string>{});
      },
      [&] { copyFolder(root_ / "old", ex_); });
}

TEST_F(ExchangeTest, AFailingDiskNeverLeavesHalfASaveAs) {
  writeSchool(smallSchool());
  Database db;
  importDataFolder(db, ex(), data_);
  db.close();
  const Snapshot source = snapshot(data_);
  const fs::path program = root_ / "programa";
  fs::create_directories(program / "existente");
  std::ofstream(program / "existente" / "alum.dbf") << "older";
  std::ofstream(program / "existente" / "otro.txt") << "stays";
  copyFolder(program / "existente", root_ / "old");
  const Snapshot before = snapshot(program / "existente");

  // Into a new folder: it is not there at all or (a failed sync after its
  // rename) whole.
  sweep(
      inQuotes(TARVEL_SAVEAS_CHILD) + " " + inQuotes(data_) + " " + inQuotes((program / "nueva").string()), program,
      [&](const Outcome&) {
        EXPECT_TRUE(!fs::exists(program / "nueva") || snapshot(program / "nueva") == source) << "half-made folder";
        EXPECT_EQ(hiddenWork(program), std::vector<std::string>{});
      },
      [&] { fs::remove_all(program / "nueva"); });
  // Into an existing folder: each file old or whole.
  sweep(
      inQuotes(TARVEL_SAVEAS_CHILD) + " " + inQuotes(data_) + " " + inQuotes((program / "existente").string()), program,
      [&](const Outcome&) {
        for (const auto& [name, bytes] : snapshot(program / "existente")) {
          const bool wasThere = before.count(name) && before.at(name) == bytes;
          EXPECT_TRUE(wasThere || (source.count(name) && source.at(name) == bytes)) << name << " is half made";
        }
        EXPECT_EQ(hiddenWork(program), std::vector<std::string>{});
      },
      [&] { copyFolder(root_ / "old", program / "existente"); });
}

}  // namespace
}  // namespace tarvel::exchange::test
