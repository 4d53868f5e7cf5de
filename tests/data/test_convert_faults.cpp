// The conversion of an older data folder on a failing disk and under kills:
// after any single failing write, sync, rename, close or removal, after every
// such call failing from some point on, and after a kill before any of them,
// the folder is, once its leftovers are cleared as its next opening clears
// them, the older folder byte for byte (which opens as an older folder again)
// or the converted one; never cursos of one layout beside alum of the other,
// never a signal. A failure that comes once the converted tables are in says
// so, and the next opening completes the set.
#include <gtest/gtest.h>

#include <iostream>
#include <map>

#include "data/datafolder.hpp"
#include "helpers.hpp"
#include "platform/aside.hpp"
#include "sweep.hpp"

#ifndef TARVEL_CONVERT_CHILD
#error "TARVEL_CONVERT_CHILD must name the conversion's child program"
#endif

namespace tarvel::data::test {
namespace {

using Files = std::map<std::string, std::string>;

Files filesOf(const fs::path& folder) {
  Files out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    out[fs::relative(e.path(), folder).string()] = e.is_directory() ? "/" : readBytes(e.path());
  return out;
}

bool anyHidden(const Files& files) {
  for (const auto& [name, bytes] : files)
    if (name.find(".tarvel-") != std::string::npos) return true;
  return false;
}

bool isConverted(const std::string& name) {
  for (const char* file : {"cursos.dbf", "cursos.mdx", "asigcur.dbf", "asigcur.mdx", "alum.dbf", "alum.mdx"})
    if (name == file) return true;
  return false;
}

class ConvertFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fault::scratchFolder("tarvel_convert_faults");
    data_ = root_ / "viejos";
    fs::create_directories(data_);
    {
      Database db;
      pointConnectionAt(db, folder());
      makeOlderTables(db);
      // A table of the set that the older folder already has, with its rows,
      // and a file of the user's: neither is the conversion's to touch.
      const TableLayout& names = tableLayout(TableId::NomAsg);
      db.createTable(names.tableName, names.fields, names.indexes);
      addRows(db, names.tableName, {{{"N", "1"}, {"ABREV", "MÚS"}}, {{"N", "2"}, {"ABREV", "ÉTIC"}}});
      db.close();
    }
    std::ofstream(data_ / "notas.txt") << "no es una tabla";
    fs::copy(data_, root_ / "antes", fs::copy_options::recursive);
    before_ = filesOf(data_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string folder() const { return data_.string() + "/"; }
  void reset() {
    fs::remove_all(data_);
    fs::copy(root_ / "antes", data_, fs::copy_options::recursive);
  }
  fault::Command command() const { return {{TARVEL_CONVERT_CHILD, folder()}, {}, {}}; }

  // What a run left, judged once the leftovers are cleared as the next
  // opening of the folder clears them.
  void judge(const fault::Outcome& r) {
    // A write, sync or rename that failed is never success: the result is
    // not known to be whole on the disk.
    if (r.failed > 0 && !r.fault.kill && (r.fault.op == "write" || r.fault.op == "fsync" || r.fault.op == "rename")) {
      EXPECT_EQ(r.status, 2) << "a failed " << r.fault.op << " was not reported";
    }
    if (r.status == 0 && r.fault.op != "unlink") {
      EXPECT_FALSE(anyHidden(filesOf(data_))) << "hidden work left behind";
    }
    files::clearLeftoversAt(folder());
    const Files now = filesOf(data_);
    EXPECT_FALSE(anyHidden(now)) << "leftovers the next opening does not clear";
    // A failure whose message says the disk did not confirm where the
    // tables stand may leave either.
    // The tables being built are gone after a failure: a message of the
    // engine names the file of the data folder instead. (A failing sync of
    // the set's own folder still names that folder.)
    if (r.message.find("No se pueden guardar en el disco los cambios de la carpeta") == std::string::npos) {
      EXPECT_EQ(r.message.find(".tarvel-nueva"), std::string::npos) << "the message names hidden work";
    }
    const bool unconfirmed = r.message.find("no ha confirmado") != std::string::npos;
    const bool convertedFirst = r.message.rfind(kConvertedNotCompleted, 0) == 0;
    if (now == before_) {
      ++old_;
      EXPECT_NE(r.status, 0) << "success reported with the older folder";
      EXPECT_FALSE(convertedFirst) << "the older folder said to be converted";
      return;
    }
    if (r.status == 2 && !unconfirmed && !convertedFirst) {
      ADD_FAILURE() << "a failure reported with other tables than the older ones: "
                    << ::testing::PrintToString(changed(now, before_));
    }
    if (r.status == 0) {
      EXPECT_TRUE(now == converted_) << "success reported without the whole result: "
                                     << ::testing::PrintToString(changed(now, converted_));
    }
    // The converted tables whole; every other file as it was or as the
    // conversion makes it, never half made.
    for (const auto& [name, bytes] : converted_) {
      if (isConverted(name)) {
        EXPECT_TRUE(now.count(name) && now.at(name) == bytes) << name << " is not the converted table";
      }
    }
    for (const auto& [name, bytes] : now) {
      const bool wasThere = before_.count(name) && before_.at(name) == bytes;
      const bool made = converted_.count(name) && converted_.at(name) == bytes;
      EXPECT_TRUE(wasThere || made) << name << " is neither as it was nor as the conversion makes it";
    }
    // The next opening finds the current layout and completes the set.
    {
      Database db;
      pointConnectionAt(db, folder());
      const FolderLayout layout = testFolderLayout(db, folder());
      EXPECT_EQ(layout, FolderLayout::Current) << "the folder does not open as a converted one";
      if (layout != FolderLayout::Current) return;
      createTables(db, folder());
      db.close();
    }
    const Files completed = filesOf(data_);
    EXPECT_TRUE(completed == converted_) << "not the converted folder once completed: "
                                         << ::testing::PrintToString(changed(completed, converted_));
    ++(now == converted_ ? whole_ : completedLater_);
  }

  static std::vector<std::string> changed(const Files& a, const Files& b) {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : a)
      if (!b.count(name) || b.at(name) != bytes) out.push_back(name);
    for (const auto& [name, bytes] : b)
      if (!a.count(name)) out.push_back(name + " (missing)");
    return out;
  }

  void report(const std::string& what) {
    std::cout << what << ": " << old_ << " left the older folder, " << whole_ << " the converted one, "
              << completedLater_ << " the converted tables, the set completed by the next opening\n";
    old_ = whole_ = completedLater_ = 0;
  }

  fs::path root_, data_;
  Files before_, converted_;
  long old_ = 0, whole_ = 0, completedLater_ = 0;
};

TEST_F(ConvertFaultTest, AFailureOrAKillLeavesTheOlderFolderOrTheConvertedOne) {
  const fault::Outcome clean = fault::runUnder(command(), data_, {});
  ASSERT_EQ(clean.status, 0) << clean.describe();
  converted_ = filesOf(data_);
  {
    Database db;
    pointConnectionAt(db, folder());
    ASSERT_EQ(testFolderLayout(db, folder()), FolderLayout::Current);
    EXPECT_EQ(rowCount(db, "alum"), 3);
    EXPECT_EQ(rowCount(db, "nomasg"), 2);
    db.close();
  }
  ASSERT_EQ(filesOf(data_), converted_);
  ASSERT_FALSE(anyHidden(converted_));
  reset();
  ASSERT_EQ(filesOf(data_), before_);

  // Every file the conversion wrote is put on the disk, and the folder.
  long written = 0;
  for (const auto& [name, bytes] : converted_)
    if (!before_.count(name) || before_.at(name) != bytes) ++written;

  const auto check = [&](const fault::Outcome& r) {
    if (r.fault.op == "fsync" && !r.fault.kill && r.failed == 0 && r.status == 0) {
      EXPECT_GE(r.counted, written + 1) << "fewer syncs than files written";
    }
    judge(r);
  };
  const auto back = [&] { reset(); };
  fault::sweep(command(), data_, check, back);
  report("conversion, failures");
  fault::killSweep(command(), data_, {"write", "fsync", "rename", "close", "unlink"}, check, back);
  report("conversion, kills");
}

}  // namespace
}  // namespace tarvel::data::test
