// The import, the export and "Salvar datos como" on a failing disk and under
// kills, each run in its own process with the fault library preloaded (the
// sweep harness of tests/fault): one write, sync, rename, close or removal
// failing, or every one from some call on, at a spread of positions (every
// position with TARVEL_FAULT_SWEEP=all), with the atomic folder swap and
// without it. A run must end with exit status 2, a message and the old data
// in place byte for byte, or with exit status 0 and the complete result;
// never by a signal. A kill must leave the old data or the complete result
// once the next start has cleared what it left hidden, never a mix.
#include <signal.h>

#include <functional>
#include <iostream>

#include "fixture.hpp"
#include "platform/aside.hpp"
#include "sweep.hpp"

#ifndef TARVEL_EXCHANGE_RUN
#error "TARVEL_EXCHANGE_RUN must name exchange-run"
#endif
#ifndef TARVEL_SAVEAS_CHILD
#error "TARVEL_SAVEAS_CHILD must name the save-as driver"
#endif

namespace tarvel::exchange::test {
namespace {

// A folder's files with their bytes, or the mark of a folder that is not
// there (which an empty folder left visible is not).
Snapshot state(const fs::path& folder) {
  if (!fs::exists(folder)) return {{"", "(no hay carpeta)"}};
  return snapshot(folder);
}

bool anyHidden(const fs::path& folder) {
  if (!fs::exists(folder)) return false;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().filename().string().rfind(".tarvel-", 0) == 0) return true;
  return false;
}

// A snapshot without the hidden work in it.
Snapshot visible(Snapshot s) {
  std::erase_if(s, [](const auto& e) {
    return e.first.rfind(".tarvel-", 0) == 0 || e.first.find("/.tarvel-") != std::string::npos;
  });
  return s;
}

void copyFolder(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::remove_all(to, ec);
  fs::create_directories(to.parent_path());
  fs::copy(from, to, fs::copy_options::recursive);
}

// Files a clean run must have put on the disk at least once each.
long filesIn(const Snapshot& s) { return static_cast<long>(s.size()); }

// What the runs of a sweep or kill sweep left, once cleared.
struct Tally {
  long old = 0, whole = 0, cleared = 0;
};

class FaultTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    std::error_code ec;
    fs::remove_all(root_, ec);
    // In memory where the machine has it: hundreds of runs do not wait for
    // the disk, and the library counts the syncs all the same.
    root_ = fault::scratchFolder("tarvel_exchange_faults");
    ex_ = root_ / "OTEMP";
    data_ = (root_ / "datos").string() + "/";
    program_ = root_ / "programa";
    fs::create_directories(ex_);
    fs::create_directories(program_);
  }

  // Judges what a run left in `folder`: nothing hidden where the run says
  // it left nothing behind (a failure that tells where the old data are, a
  // removal that failed, a kill may leave hidden work), then, once `clear`
  // has done what the next start does, the old state or the whole new one
  // as the exit status says.
  void judge(const fault::Outcome& r, const fs::path& folder, const fs::path& hiddenScope,
             const std::function<void()>& clear, const Snapshot& oldState, const Snapshot& newState, Tally& t) {
    // A write, sync or rename that failed is never success: the result is
    // not known to be whole on the disk. (A failing close of a file that was
    // not written, or a failing removal of hidden work, loses nothing.)
    if (r.failed > 0 && !r.fault.kill && (r.fault.op == "write" || r.fault.op == "fsync" || r.fault.op == "rename")) {
      EXPECT_EQ(r.status, 2) << "a failed " << r.fault.op << " was not reported";
    }
    const bool unconfirmed = r.message.find("no ha confirmado") != std::string::npos;
    const bool toldWhere = r.message.find("próxima vez") != std::string::npos;
    const bool hidden = anyHidden(hiddenScope);
    if (!r.signal && r.fault.op != "unlink" && (r.status == 0 || (!unconfirmed && !toldWhere))) {
      EXPECT_FALSE(hidden) << "hidden work left behind";
    }
    if (hidden) ++t.cleared;
    // What the user sees at once, before any later start: the result, or
    // the old data unless the message says where they are.
    const Snapshot seen = visible(state(folder));
    if (r.status == 0) {
      EXPECT_SAME_FILES(seen, newState);
    } else if (r.status == 2 && !unconfirmed && !toldWhere) {
      EXPECT_SAME_FILES(seen, oldState);
    }
    clear();
    EXPECT_FALSE(anyHidden(hiddenScope)) << "leftovers the next start does not clear";
    const Snapshot now = state(folder);
    if (r.status == 0) {
      EXPECT_SAME_FILES(now, newState);
    } else if (r.status == 2 && !unconfirmed) {
      EXPECT_SAME_FILES(now, oldState);
    } else {
      EXPECT_TRUE(now == oldState || now == newState)
          << "neither the old data nor the whole result: " << ::testing::PrintToString(changedFiles(now, oldState));
    }
    if (now == oldState) ++t.old;
    if (now == newState && newState != oldState) ++t.whole;
  }

  static void report(const std::string& what, const Tally& t) {
    std::cout << what << ": " << t.old << " left the old data, " << t.whole << " the whole result; " << t.cleared
              << " left hidden work, cleared as at the next start\n";
  }

  fs::path program_;
};

// --- Import ------------------------------------------------------------------

class ImportFaultTest : public FaultTest {
 protected:
  // The new exchange data: the small school with one more student.
  void writeNewSchool() {
    sample::School more = smallSchool();
    more.students.push_back({"E4", "Nueva, Eva", "M", "ESO", "1", "", "", false, {"MAT"}});
    writeSchool(more);
  }
  // What an import of the new data makes of `folder` as it stands (made
  // aside, in-process: the same code as exchange-run's).
  Snapshot reference(const fs::path& folder) {
    const fs::path copy = root_ / "referencia" / "datos";
    if (fs::exists(folder)) copyFolder(folder, copy);
    fs::create_directories(copy.parent_path());
    Database db;
    importDataFolder(db, ex(), copy.string());
    db.close();
    const Snapshot s = snapshot(copy);
    fs::remove_all(root_ / "referencia");
    return s;
  }
  fault::Command command() const {
    return {{TARVEL_EXCHANGE_RUN, "import", ex(), "datos"}, program_, {}};
  }
  // The data folder as it was, from `saved` (none when it is not there).
  void putBack(const fs::path& saved) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(program_)) fs::remove_all(e.path(), ec);
    if (fs::exists(saved)) copyFolder(saved, program_ / "datos");
  }
  // A clean run put every file it wrote on the disk, and the folder built
  // aside (at the batch's commit and before the swap), the sub-folders
  // carried into it and the program folder after the swap: a commit that
  // syncs nothing or skips the indexes, or a folder sync left out, fails
  // here.
  static void expectEveryFileSynced(const fault::Outcome& r, const Snapshot& made, long carriedFolders) {
    if (r.fault.op == "fsync" && !r.fault.kill && r.failed == 0 && r.status == 0) {
      EXPECT_GE(r.counted, filesIn(made) + 3 + carriedFolders) << "fewer syncs than files and folders written";
    }
  }
};

TEST_F(ImportFaultTest, IntoANewFolderItIsWholeOrNotThere) {
  writeNewSchool();
  const Snapshot none = state(program_ / "datos");
  const Snapshot fresh = reference(program_ / "datos");
  Tally t;
  const auto check = [&](const fault::Outcome& r) {
    expectEveryFileSynced(r, fresh, 0);
    judge(r, program_ / "datos", program_, [&] { files::clearLeftoversBelow(program_); }, none, fresh, t);
  };
  const auto reset = [&] { putBack(root_ / "ninguna"); };
  fault::sweep(command(), program_, check, reset);
  report("import into a new folder, failures", t);
  Tally k;
  fault::killSweep(
      command(), program_, {"rename", "fsync"},
      [&](const fault::Outcome& r) {
        judge(r, program_ / "datos", program_, [&] { files::clearLeftoversBelow(program_); }, none, fresh, k);
      },
      reset);
  report("import into a new folder, kills", k);
}

TEST_F(ImportFaultTest, OverAnExistingFolderItIsTheOldOneOrTheWholeNewOneWithOrWithoutTheSwap) {
  writeSchool(smallSchool());
  {
    Database db;
    importDataFolder(db, ex(), (program_ / "datos").string());
    db.close();
  }
  std::ofstream(program_ / "datos" / "notas.txt") << "not a table: kept";
  fs::create_directories(program_ / "datos" / "2027");
  std::ofstream(program_ / "datos" / "2027" / "alum.dbf") << "a folder inside: kept";
  copyFolder(program_ / "datos", root_ / "vieja");
  const Snapshot old = state(program_ / "datos");
  writeNewSchool();
  const Snapshot fresh = reference(program_ / "datos");
  ASSERT_NE(fresh, old);
  ASSERT_EQ(fresh.at("notas.txt"), "not a table: kept");
  // The files the import writes: all but the two it carries over.
  Snapshot made = fresh;
  made.erase("notas.txt");
  made.erase("2027/alum.dbf");
  const auto reset = [&] { putBack(root_ / "vieja"); };
  for (const bool noExchange : {false, true}) {
    SCOPED_TRACE(noExchange ? "two renames" : "one swap");
    Tally t, k;
    const auto check = [&](Tally& into) {
      return [&](const fault::Outcome& r) {
        expectEveryFileSynced(r, made, 1);
        judge(r, program_ / "datos", program_, [&] { files::clearLeftoversBelow(program_); }, old, fresh, into);
      };
    };
    fault::SweepOptions options;
    options.noExchange = noExchange;
    fault::sweep(command(), program_, check(t), reset, options);
    report(std::string("import over a folder") + (noExchange ? " (two renames)" : "") + ", failures", t);
    fault::killSweep(command(), program_, {"rename", "fsync"}, check(k), reset, noExchange);
    report(std::string("import over a folder") + (noExchange ? " (two renames)" : "") + ", kills", k);
  }
}

// --- Export ------------------------------------------------------------------

class ExportFaultTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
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
    // Rows the merges change and rows they add.
    Table alum(&db);
    alum.setTableName("alum");
    alum.open();
    alum.edit();
    alum.field("GRUPO").setString("A");
    alum.post();
    alum.append();
    alum.field("EXPED").setString("E9");
    alum.field("NOMBRE").setString("Nueva, Eva");
    alum.field("TNC").setString("MESO1");
    alum.post();
    alum.close();
    for (const char* table : {"nomasg", "prof"}) {
      Table t(&db);
      t.setTableName(table);
      t.open();
      t.edit();
      t.field("NOMBRE").setString("Cambiado en los datos");
      t.post();
      t.close();
    }
    db.close();
    // Older copies in the exchange folder, to be replaced.
    for (const char* name : {"TIPGRUP.DBF", "TIPGRUP.MDX", "CONEX.DBF", "CONEX.MDX"})
      std::ofstream(ex_ / name) << "older copy of " << name;
    copyFolder(ex_, root_ / "OTEMP-viejo");
    copyFolder(data_, root_ / "datos-viejo");
  }
  void reset() {
    copyFolder(root_ / "OTEMP-viejo", ex_);
    copyFolder(root_ / "datos-viejo", data_);
  }
  fault::Command command() const { return {{TARVEL_EXCHANGE_RUN, "export", data_, ex()}, {}, {}}; }
};

TEST_F(ExportFaultTest, TheExchangeFolderIsTheOldOneOrTheWholeExport) {
  const Snapshot old = state(ex_), oldData = snapshot(data_);
  {
    const fault::Outcome clean = fault::runUnder(command(), root_, {});
    ASSERT_EQ(clean.status, 0) << clean.describe();
  }
  const Snapshot fresh = state(ex_), freshData = snapshot(data_);
  // The export changes nothing of the data folder but its grupos, rebuilt.
  ASSERT_EQ(changedFiles(freshData, oldData), (std::vector<std::string>{"grupos.dbf", "grupos.mdx"}));
  const std::vector<std::string> changed = changedFiles(fresh, old);
  // The tables whose rows changed, grupost refilled, and the four copies.
  ASSERT_EQ(changed, (std::vector<std::string>{"ALUMNOST.DBF", "ALUMNOST.MDX", "ASIGNOMT.DBF", "CONEX.DBF",
                                               "CONEX.MDX", "GRUPOST.DBF", "GRUPOST.MDX", "PROFT.DBF", "TIPGRUP.DBF",
                                               "TIPGRUP.MDX"}));
  reset();
  Tally t, k;
  const auto check = [&](Tally& into) {
    return [&](const fault::Outcome& r) {
      if (r.fault.op == "fsync" && !r.fault.kill && r.failed == 0 && r.status == 0) {
        EXPECT_GE(r.counted, static_cast<long>(changed.size())) << "fewer syncs than files written";
      }
      judge(r, ex_, ex_, [&] { files::clearLeftovers(ex_); }, old, fresh, into);
      // grupos is the old table or the whole new one, never emptied and
      // half filled again.
      files::clearLeftovers(data_);
      const Snapshot data = snapshot(data_);
      EXPECT_TRUE(changedFiles(data, oldData).empty() || changedFiles(data, freshData).empty())
          << "the data folder's grupos is half made: " << ::testing::PrintToString(changedFiles(data, oldData));
    };
  };
  fault::sweep(command(), root_, check(t), [&] { reset(); });
  report("export, failures", t);
  fault::killSweep(command(), root_, {"rename", "fsync", "unlink"}, check(k), [&] { reset(); });
  report("export, kills", k);
}

// --- Save as -----------------------------------------------------------------

class SaveAsFaultTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    writeSchool(smallSchool());
    Database db;
    importDataFolder(db, ex(), data_);
    db.close();
    source_ = snapshot(data_);
  }
  fault::Command command(const fs::path& target) const {
    return {{TARVEL_SAVEAS_CHILD, data_, target.string()}, {}, {}};
  }
  Snapshot source_;
};

TEST_F(SaveAsFaultTest, IntoANewFolderItIsTheWholeCopyOrNotThere) {
  const fs::path target = program_ / "nueva";
  const Snapshot none = state(target);
  Tally t;
  const auto check = [&](const fault::Outcome& r) {
    if (r.fault.op == "fsync" && r.failed == 0 && r.status == 0) {
      EXPECT_GE(r.counted, filesIn(source_) + 2) << "fewer syncs than files copied";
    }
    judge(r, target, program_, [&] { files::clearLeftoversBelow(program_); }, none, source_, t);
    EXPECT_SAME_FILES(snapshot(data_), source_);
  };
  fault::SweepOptions options;
  options.mayBeAbsent = {"unlink"};  // nothing of a new folder is replaced
  fault::sweep(command(target), root_, check, [&] { fs::remove_all(target); }, options);
  report("save-as into a new folder, failures", t);
}

// The case where copying file by file mixed two schools: every file of the
// target replaced at once, its other entries carried over, or nothing.
TEST_F(SaveAsFaultTest, IntoAnExistingFolderItIsTheOldOneOrTheWholeCopyNeverAMix) {
  const fs::path target = program_ / "existente";
  {
    // Another school's folder: its own tables (one spelt in capitals),
    // a note and a sub-folder of the user's.
    sample::School other = smallSchool();
    other.students.resize(1);
    other.students[0].nombre = "Otra escuela, Ana";
    const fs::path otherEx = root_ / "OTEMP-otra";
    fs::create_directories(otherEx);
    sample::writeSchool(otherEx.string(), other);
    Database db;
    importDataFolder(db, otherEx.string(), target.string());
    db.close();
    fs::rename(target / "alum.dbf", target / "ALUM.DBF");
    std::ofstream(target / "otro.txt") << "stays";
    fs::create_directories(target / "notas");
    std::ofstream(target / "notas" / "n1") << "note";
  }
  copyFolder(target, root_ / "existente-vieja");
  const Snapshot old = state(target);
  ASSERT_EQ(fault::runUnder(command(target), root_, {}).status, 0);
  const Snapshot fresh = state(target);
  ASSERT_EQ(fresh.at("ALUM.DBF"), source_.at("alum.dbf"));
  ASSERT_EQ(fresh.at("otro.txt"), "stays");
  ASSERT_EQ(fresh.at("notas/n1"), "note");
  const auto reset = [&] { copyFolder(root_ / "existente-vieja", target); };
  reset();
  for (const bool noExchange : {false, true}) {
    SCOPED_TRACE(noExchange ? "two renames" : "one swap");
    Tally t, k;
    const auto check = [&](Tally& into) {
      return [&](const fault::Outcome& r) {
        judge(r, target, program_, [&] { files::clearLeftoversBelow(program_); }, old, fresh, into);
        EXPECT_SAME_FILES(snapshot(data_), source_);
      };
    };
    fault::SweepOptions options;
    options.noExchange = noExchange;
    fault::sweep(command(target), root_, check(t), reset, options);
    report(std::string("save-as over a folder") + (noExchange ? " (two renames)" : "") + ", failures", t);
    // A kill before every rename (and before the syncs and removals around
    // them), as the next start then finds it.
    fault::killSweep(command(target), root_, {"rename", "fsync", "unlink"}, check(k), reset, noExchange);
    report(std::string("save-as over a folder") + (noExchange ? " (two renames)" : "") + ", kills", k);
  }
}

}  // namespace
}  // namespace tarvel::exchange::test
