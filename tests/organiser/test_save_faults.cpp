// The two writes of tipos and tipgrup, on a failing disk and under kills:
// the organiser's save after a run and the types screen's merge of its
// working copies. After any single failing write, sync, rename, close or
// removal, after every such call failing from some point on, and after a
// kill before any of them, tipos and tipgrup hold, byte for byte, what they
// held before (the course's rows and every other course's), or the complete
// new tables as the engine and python3-dbfread read them back; the rest of
// the data folder is untouched and the program never dies of a signal.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>

#include "course_gen.hpp"
#include "json_io.hpp"
#include "platform/aside.hpp"
#include "sweep.hpp"
#include "tables_fixture.hpp"

#ifndef TARVEL_ORGSAVE_CHILD
#error "TARVEL_ORGSAVE_CHILD must name the save's child program"
#endif
#ifndef TARVEL_DBFREAD_DUMP
#error "TARVEL_DBFREAD_DUMP must name tests/dbase/dbfread_dump.py"
#endif

namespace {

using namespace orgtables;
using Files = std::map<std::string, std::string>;

Files filesOf(const fs::path& folder) {
  Files out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    std::ifstream in(e.path(), std::ios::binary);
    out[fs::relative(e.path(), folder).string()] =
        e.is_directory() ? "/" : std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

bool anyHidden(const Files& files) {
  for (const auto& [name, bytes] : files)
    if (name.find(".tarvel-") != std::string::npos) return true;
  return false;
}

bool isTypeTable(const std::string& name) {
  for (const char* file : {"tipos.dbf", "tipos.mdx", "tipgrup.dbf", "tipgrup.mdx"})
    if (name == file) return true;
  return false;
}

// A table's live rows in record order, as tests/dbase/dbfread_dump.py prints
// them, read by the engine (for reading only: it changes no byte).
std::string engineDump(const fs::path& folder, const std::string& name) {
  Database db;
  tarvel::data::pointConnectionAt(db, folder.string() + "/");
  Table t(&db);
  t.setTableName(name);
  t.setReadOnly(true);
  t.open();
  std::string out;
  for (int i = 0; i < t.fieldCount(); ++i) {
    const tarvel::dbase::FieldDef& d = t.fieldDef(i);
    const char type = d.type == tarvel::dbase::FieldType::String    ? 'C'
                      : d.type == tarvel::dbase::FieldType::Boolean ? 'L'
                                                                    : 'N';
    out += (i ? " | " : "") + d.name + ":" + type + std::to_string(d.size) + "." + std::to_string(d.decimals);
  }
  out += "\n";
  for (t.first(); !t.eof() && !t.isEmpty(); t.next()) {
    for (int i = 0; i < t.fieldCount(); ++i) {
      tarvel::dbase::Field f = t.field(i);
      std::string v;
      if (f.type() == tarvel::dbase::FieldType::String)
        v = f.asString();
      else if (f.isNull())
        v = "None";
      else if (f.type() == tarvel::dbase::FieldType::Boolean)
        v = f.asBoolean() ? "True" : "False";
      else
        v = std::to_string(f.asInteger());
      out += (i ? " | " : "") + v;
    }
    out += "\n";
  }
  t.close();
  return out;
}

std::string dbfreadDump(const fs::path& file) {
  const std::string command = std::string("/usr/bin/python3 ") + TARVEL_DBFREAD_DUMP + " '" + file.string() + "'";
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  EXPECT_EQ(::pclose(p), 0) << command;
  return out;
}

// Rows of a course in tipos and tipgrup, as an earlier save would have left
// them: they must come back whole after any failure.
void addMasterRows(Database& db, const std::string& table, const std::string& tnc, int count, int firstN) {
  Table t(&db);
  t.setTableName(table);
  t.open();
  for (int i = 0; i < count; ++i) {
    t.append();
    t.field("N").setInteger(firstN + i);
    t.field("NALUM").setInteger(1 + i);
    t.field("TNC").setString(tnc);
    t.field("OPCION").setString(i % 2 ? "Ñ" : "");
    t.field("ASIG1").setString("MÚS");
    t.field("ASIG2").setString("ÉTIC");
    if (t.fieldIndex("GRUPO") >= 0) {
      t.field("GRUPO").setString("A");
      t.field("TNCG").setString(tnc + "A");
      t.field("DIV1").setString("a");
    }
    t.post();
  }
  t.close();
}

std::string joined(const std::vector<std::string>& codes) {
  std::string out;
  for (const auto& c : codes) out += (out.empty() ? "" : ",") + c;
  return out;
}

class OrganiserSaveFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tarvel::fault::scratchFolder("tarvel_orgsave_faults");
    data_ = root_ / "datos";
    fs::create_directories(data_);
    Database db;
    tarvel::data::pointConnectionAt(db, data_.string() + "/");
    tarvel::data::createTables(db, data_.string() + "/");

    // The saved course: accented codes and option letters among its subjects.
    orgtest::CourseShape shape;
    shape.students = 60;
    shape.groups = 2;
    shape.roomy = true;
    shape.accented = true;
    course_ = org::json_io::readInput(orgtest::generate_course(5, shape));
    writeCourse(db, key_, course_);
    // Another course, whose rows the save must never touch.
    // Its types are in the masters only: the working copies hold the chosen
    // course's.
    org::Input second = course_;
    second.subjectNames.clear();
    second.typeRows.clear();
    writeCourse(db, other_, second, false);
    addMasterRows(db, "tipos", other_.tnc(), 4, 1);
    addMasterRows(db, "tipos", key_.tnc(), 3, 5);
    addMasterRows(db, "tipgrup", key_.tnc(), 2, 8);
    addMasterRows(db, "tipgrup", other_.tnc(), 2, 10);
    db.close();
    snapshot();
  }
  // What every run starts from.
  void snapshot() {
    fs::remove_all(root_ / "antes");
    fs::copy(data_, root_ / "antes", fs::copy_options::recursive);
    before_ = filesOf(data_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void reset() {
    fs::remove_all(data_);
    fs::copy(root_ / "antes", data_, fs::copy_options::recursive);
  }

  tarvel::fault::Command command(const std::string& what) const {
    tarvel::fault::Command c;
    c.argv = {TARVEL_ORGSAVE_CHILD, what, data_.string() + "/", key_.tnc()};
    if (what == "organiser") {
      c.argv.push_back(joined(course_.nonCommonSubjects));
      c.argv.push_back(joined(course_.countedOptionalSubjects));
    }
    return c;
  }

  // Whether the indexes of tipos and tipgrup are in step with their rows: a
  // writer's open (the first one) finds nothing to mend, and its close
  // nothing to write.
  bool indexesInStep() {
    const Files written = filesOf(data_);
    Database db;
    tarvel::data::pointConnectionAt(db, data_.string() + "/");
    for (const char* table : {"tipos", "tipgrup"}) {
      Table t(&db);
      t.setTableName(table);
      t.open();
      t.close();
    }
    db.close();
    return filesOf(data_) == written;
  }

  // A clean run gives the complete new tables; then every failure and kill
  // is judged against them and the old ones.
  void sweepOf(const tarvel::fault::Command& cmd) {
    const tarvel::fault::Outcome clean = tarvel::fault::runUnder(cmd, data_, {});
    ASSERT_EQ(clean.status, 0) << clean.describe();
    EXPECT_TRUE(indexesInStep());
    newTipos_ = engineDump(data_, "tipos");
    newTipgrup_ = engineDump(data_, "tipgrup");
    ASSERT_NE(newTipos_, engineDump(root_ / "antes", "tipos"));
    ASSERT_NE(newTipgrup_, engineDump(root_ / "antes", "tipgrup"));
    EXPECT_EQ(dbfreadDump(data_ / "tipos.dbf"), newTipos_);
    EXPECT_EQ(dbfreadDump(data_ / "tipgrup.dbf"), newTipgrup_);
    {
      // The other course's rows are as they were.
      Database db, was;
      tarvel::data::pointConnectionAt(db, data_.string() + "/");
      tarvel::data::pointConnectionAt(was, (root_ / "antes").string() + "/");
      for (const char* table : {"tipos", "tipgrup"})
        EXPECT_EQ(readSaved(db, table, other_.tnc()), readSaved(was, table, other_.tnc())) << table;
      // The organiser's result holds every student of the course.
      if (cmd.argv[1] == "organiser") {
        EXPECT_EQ(censusOfSaved(db, key_.tnc()), censusOfInput(course_));
      }
    }
    reset();
    ASSERT_EQ(filesOf(data_), before_);

    const auto check = [&](const tarvel::fault::Outcome& r) { judge(r); };
    const auto back = [&] { reset(); };
    tarvel::fault::sweep(cmd, data_, check, back);
    std::cout << "after the failures: " << oldLeft_ << " left the old tables, " << newLeft_ << " the new ones\n";
    oldLeft_ = newLeft_ = 0;
    tarvel::fault::killSweep(cmd, data_, {"write", "fsync", "rename", "close", "unlink"}, check, back);
    std::cout << "after the kills: " << oldLeft_ << " left the old tables, " << newLeft_ << " the new ones\n";
  }

  // What a run left, judged once the leftovers are cleared as the next
  // opening of the folder clears them: the old files byte for byte, or the
  // new tables whole beside the untouched rest.
  void judge(const tarvel::fault::Outcome& r) {
    const Files left = filesOf(data_);
    if (r.status == 0 && r.fault.op != "unlink") {
      EXPECT_FALSE(anyHidden(left));
    }
    // A failure whose message says that the disk did not confirm where the
    // tables stand (even putting the old ones back, or their record, could
    // not be made sure of) may leave either, and the record for a crash.
    const bool unconfirmed = r.message.find("no ha confirmado") != std::string::npos;
    // A failure that does not say that something was left elsewhere leaves
    // nothing hidden behind, unless removals are what fails.
    if (r.status == 2 && r.fault.op != "unlink" && r.message.find("próxima vez") == std::string::npos &&
        !unconfirmed) {
      EXPECT_FALSE(anyHidden(left));
    }
    tarvel::files::clearLeftovers(data_);
    const Files now = filesOf(data_);
    EXPECT_FALSE(anyHidden(now));
    const bool old = now == before_;
    if (r.status == 2 && !unconfirmed) {
      EXPECT_TRUE(old) << "a failure reported with other tables than the old ones";
    }
    if (r.status == 0) {
      EXPECT_FALSE(old) << "success reported with the old tables";
    }
    ++(old ? oldLeft_ : newLeft_);
    if (old) return;
    // The new tables, whole: every other file as it was.
    for (const auto& [name, bytes] : before_) {
      if (!isTypeTable(name)) {
        EXPECT_EQ(now.count(name) ? now.at(name) : "<none>", bytes) << name;
      }
    }
    EXPECT_EQ(engineDump(data_, "tipos"), newTipos_);
    EXPECT_EQ(engineDump(data_, "tipgrup"), newTipgrup_);
    EXPECT_EQ(dbfreadDump(data_ / "tipos.dbf"), newTipos_);
    EXPECT_EQ(dbfreadDump(data_ / "tipgrup.dbf"), newTipgrup_);
    EXPECT_TRUE(indexesInStep());
  }

  fs::path root_, data_;
  CourseKey key_;
  CourseKey other_{"M", "ESO", "2", "2E"};
  org::Input course_;
  Files before_;
  std::string newTipos_, newTipgrup_;
  long oldLeft_ = 0, newLeft_ = 0;
};

TEST_F(OrganiserSaveFaultTest, TheSaveLeavesTheOldTablesOrTheWholeResult) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  sweepOf(command("organiser"));
}

TEST_F(OrganiserSaveFaultTest, TheMergeOfTheWorkingCopiesLeavesTheOldTablesOrTheWholeMerge) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  {
    // Group types in the copy as the moves leave them: new ones for tipgrup.
    Database db;
    tarvel::data::pointConnectionAt(db, data_.string() + "/");
    Table t(&db);
    t.setTableName("tipgrup2");
    t.open();
    for (int i = 0; i < 3; ++i) {
      t.append();
      t.field("N").setInteger(20 + i);
      t.field("NALUM").setInteger(2 + i);
      t.field("TNC").setString(key_.tnc());
      t.field("GRUPO").setString(i ? "B" : "A");
      t.field("TNCG").setString(key_.tnc() + (i ? "B" : "A"));
      t.field("ASIG1").setString("ÉTIC");
      t.field("DIV1").setString("b");
      t.post();
    }
    t.close();
    db.close();
  }
  snapshot();
  sweepOf(command("merge"));
}

}  // namespace
