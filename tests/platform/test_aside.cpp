// Work written aside: what a killed writer leaves is told apart from a live
// writer's work by something a restart cannot hand to another process, a
// set cut short comes back whole, and a batch really syncs.
#include "platform/aside.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace tarvel::files;

namespace {

class AsideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("tarvel_aside_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every entry below the folder with its bytes ("" for a folder).
  std::map<std::string, std::string> contents(const fs::path& folder) const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      out[fs::relative(e.path(), folder).string()] = e.is_directory() ? "" : read(e.path());
    return out;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir_;
};

// The writer part of a name: this machine's boot, a process, its start.
std::string writer(const std::string& boot, long pid, const std::string& start) {
  return boot + "." + std::to_string(pid) + "." + start;
}

TEST_F(AsideTest, LeftoversAreToldApartByTheirWritersBootProcessAndStart) {
  const std::string me = writerId();
  const std::string boot = me.substr(0, me.find('.'));
  const std::string myStart = me.substr(me.rfind('.') + 1);
  // Ids that a restart hands to live processes: the parent of this test is
  // alive, but did not start at tick 1 nor under another boot.
  const std::string reused = writer(boot, ::getppid(), "1");
  const std::string otherBoot = writer("0123456789ab", ::getpid(), myStart);
  const std::string gone = writer(boot, 999999999, "5");

  struct Case {
    std::string name;
    bool stays;
  };
  const std::vector<Case> cases = {
      {".tarvel-nueva-" + me + "-0-alum.dbf", true},
      {".tarvel-nueva-" + reused + "-1-alum.dbf", false},
      {".tarvel-nueva-" + otherBoot + "-2-alum.dbf", false},
      {".tarvel-nueva-" + gone + "-3", false},
      // Names of an earlier build, with a bare process id: a live one proves
      // nothing after a restart.
      {".tarvel-copia-" + std::to_string(::getpid()) + "-4-alum.dbf", false},
      {".tarvel-otra-cosa", true},  // not one of ours: left alone
      {".oculto", true},
  };
  for (const Case& c : cases) write(dir_ / c.name, "x");
  clearLeftovers(dir_);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir_ / c.name), c.stays) << c.name;
  EXPECT_TRUE(writerAlive(".tarvel-nueva-" + me + "-0-x"));
  EXPECT_FALSE(writerAlive(".tarvel-nueva-" + reused + "-0-x"));
}

TEST_F(AsideTest, AFolderSteppedAsideComesBackUnlessItsPlaceWasTaken) {
  const std::string gone = writer(writerId().substr(0, writerId().find('.')), 999999999, "5");
  // Killed between the two renames: the place is empty.
  fs::create_directories(dir_ / (".tarvel-vieja-" + gone + "-1-curso-2026"));
  write(dir_ / (".tarvel-vieja-" + gone + "-1-curso-2026") / "alum.dbf", "old data");
  // Killed after both: the new folder holds the place.
  fs::create_directories(dir_ / "otros");
  write(dir_ / "otros" / "alum.dbf", "new data");
  fs::create_directories(dir_ / (".tarvel-vieja-" + gone + "-2-otros"));
  // A new folder not finished.
  fs::create_directories(dir_ / (".tarvel-nueva-" + gone + "-3-curso-2027") / "sub");

  clearLeftovers(dir_);
  EXPECT_EQ(names(), (std::vector<std::string>{"curso-2026", "otros"}));
  EXPECT_EQ(read(dir_ / "curso-2026" / "alum.dbf"), "old data");
  EXPECT_EQ(read(dir_ / "otros" / "alum.dbf"), "new data");
}

// A set killed at each of its steps, as the folder then stands: the old
// entries come back until the record of the set is gone, then the new stay.
TEST_F(AsideTest, ASetCutShortComesBackWholeUntilItsRecordIsGone) {
  const std::string gone = writer(writerId().substr(0, writerId().find('.')), 999999999, "5");
  const std::string building = ".tarvel-nueva-" + gone + "-1", old = ".tarvel-juego-" + gone + "-2";
  struct Case {
    const char* step;
    std::map<std::string, std::string> before;  // the folder after the kill
    std::map<std::string, std::string> after;   // once cleared
  };
  const std::map<std::string, std::string> oldState = {{"TIPOS.DBF", "old tipos"}, {"otro", "stays"}};
  const std::map<std::string, std::string> newState = {
      {"TIPOS.DBF", "new tipos"}, {"nuevo.txt", "added"}, {"otro", "stays"}};
  const std::string record = "=TIPOS.DBF\n+nuevo.txt\n";
  const std::vector<Case> cases = {
      {"new entries built",
       {{"TIPOS.DBF", "old tipos"}, {"otro", "stays"}, {building + "/TIPOS.DBF", "new tipos"},
        {building + "/nuevo.txt", "added"}},
       oldState},
      {"record written",
       {{"TIPOS.DBF", "old tipos"}, {"otro", "stays"}, {building + "/TIPOS.DBF", "new tipos"},
        {building + "/nuevo.txt", "added"}, {old + "/pendiente", record}},
       oldState},
      {"old entry aside",
       {{"otro", "stays"}, {building + "/TIPOS.DBF", "new tipos"}, {building + "/nuevo.txt", "added"},
        {old + "/pendiente", record}, {old + "/TIPOS.DBF", "old tipos"}},
       oldState},
      {"first new entry in",
       {{"TIPOS.DBF", "new tipos"}, {"otro", "stays"}, {building + "/nuevo.txt", "added"},
        {old + "/pendiente", record}, {old + "/TIPOS.DBF", "old tipos"}},
       oldState},
      {"every new entry in",
       {{"TIPOS.DBF", "new tipos"}, {"nuevo.txt", "added"}, {"otro", "stays"}, {old + "/pendiente", record},
        {old + "/TIPOS.DBF", "old tipos"}},
       oldState},
      {"record gone",
       {{"TIPOS.DBF", "new tipos"}, {"nuevo.txt", "added"}, {"otro", "stays"}, {old + "/TIPOS.DBF", "old tipos"}},
       newState},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& [name, bytes] : c.before) {
      fs::create_directories((dir_ / name).parent_path());
      write(dir_ / name, bytes);
    }
    clearLeftovers(dir_);
    EXPECT_EQ(contents(dir_), c.after);
  }
}

TEST_F(AsideTest, ASetReplacesAndAddsKeepingTheSpellingOnDisk) {
  write(dir_ / "TIPOS.DBF", "old tipos");
  write(dir_ / "tipos.mdx", "old index");
  write(dir_ / "otro", "stays");
  write(dir_ / "nuevo-origen", "copied");
  {
    SwapSet set(dir_);
    write(set.at() / "tipos.dbf", "new tipos");
    write(set.at() / "TIPOS.MDX", "new index");
    set.copyIn(dir_ / "nuevo-origen", "copia");
    set.commit();
  }
  EXPECT_EQ(contents(dir_), (std::map<std::string, std::string>{{"TIPOS.DBF", "new tipos"},
                                                                {"tipos.mdx", "new index"},
                                                                {"copia", "copied"},
                                                                {"nuevo-origen", "copied"},
                                                                {"otro", "stays"}}));
  // A set not committed leaves nothing.
  {
    SwapSet set(dir_);
    write(set.at() / "tipos.dbf", "never");
  }
  EXPECT_EQ(read(dir_ / "TIPOS.DBF"), "new tipos");
  EXPECT_EQ(names().size(), 5u);
}

TEST_F(AsideTest, AFolderBuiltAsideCarriesOverWhatItDoesNotReplace) {
  fs::create_directories(dir_ / "datos" / "notas");
  write(dir_ / "datos" / "ALUM.DBF", "old alum");
  write(dir_ / "datos" / "otro.txt", "stays");
  write(dir_ / "datos" / "notas" / "n1", "note");
  {
    AsideFolder folder(dir_ / "datos", "datos");
    folder.carryOver({"alum.dbf"});
    write(folder.at() / "alum.dbf", "new alum");
    folder.commit();
  }
  EXPECT_EQ(contents(dir_ / "datos"), (std::map<std::string, std::string>{{"alum.dbf", "new alum"},
                                                                         {"otro.txt", "stays"},
                                                                         {"notas", ""},
                                                                         {"notas/n1", "note"}}));
  {
    AsideFolder folder(dir_ / "nueva", "nueva");
    folder.carryOver({});
    write(folder.at() / "x", "made");
    folder.commit();
  }
  {
    AsideFolder folder(dir_ / "nunca", "nunca");
    write(folder.at() / "x", "never");
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"datos", "nueva"}));
}

TEST_F(AsideTest, ABatchSyncsEachFileAndFolderOnceAtItsCommitAndNothingWhenDropped) {
  const auto written = [&](const std::string& name) {
    const fs::path p = dir_ / name;
    std::ofstream(p) << name;
    const int fd = ::open(p.c_str(), O_RDONLY);
    syncFile(fd, p, name);
    syncFile(fd, p, name);  // twice in one batch: once on the disk
    ::close(fd);
    syncFolder(dir_);
  };
  long before = SyncBatch::syncsDone();
  {
    SyncBatch batch;
    written("a");
    written("b");
    EXPECT_EQ(SyncBatch::syncsDone(), before) << "a sync inside a batch was not held back";
    batch.commit();
  }
  EXPECT_EQ(SyncBatch::syncsDone() - before, 3) << "two files and their folder, once each";
  before = SyncBatch::syncsDone();
  {
    SyncBatch batch;
    written("c");
  }
  EXPECT_EQ(SyncBatch::syncsDone(), before);
  // A whole file written aside inside a batch is synced under the name it
  // took: its hidden name is gone by the commit.
  before = SyncBatch::syncsDone();
  {
    SyncBatch batch;
    writeWholeFile(dir_ / "d", "whole", "d");
    batch.commit();
  }
  EXPECT_EQ(SyncBatch::syncsDone() - before, 2) << "the file and its folder";
}

}  // namespace

// A set's deferral leaves to the set's commit the syncs of its own hidden
// folder and of nothing else: whatever is written elsewhere meanwhile (a
// working copy beside the set, another folder) is synced at once, as a
// batch never committed did not.
TEST_F(AsideTest, ASetsDeferralHoldsBackTheSyncsOfItsOwnFolderOnly) {
  fs::create_directories(dir_ / "otra");
  SwapSet set(dir_);
  write(set.at() / "alum.dbf", "new rows");
  const std::string at = set.at().string();
  struct Case {
    const char* name;
    fs::path path;
    bool folder, held;
  };
  const std::vector<Case> cases = {
      {"a file of the set", set.at() / "alum.dbf", false, true},
      {"the set's folder", set.at(), true, true},
      {"the set's folder with a separator at its end", at + "/", true, true},
      {"the set's folder reached through ..", dir_ / "otra" / ".." / set.at().filename(), true, true},
      {"the folder whose entries the set replaces", dir_, true, false},
      {"a working copy beside the set", dir_ / "tipos2.dbf", false, false},
      {"another folder", dir_ / "otra", true, false},
      {"a file whose name begins with the set folder's", at + "x", false, false},
  };
  {
    SwapSet::DeferredSyncs later(set);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const long before = SyncBatch::syncsDone();
      if (c.folder) {
        syncFolder(c.path);
      } else {
        if (!fs::exists(c.path)) write(c.path, "x");
        const int fd = ::open(c.path.c_str(), O_RDONLY);
        syncFile(fd, c.path, c.name);
        ::close(fd);
      }
      EXPECT_EQ(SyncBatch::syncsDone() - before, c.held ? 0 : 1);
    }
    EXPECT_THROW(set.commit(), std::logic_error) << "the commit's own syncs would be held back";
  }
  const long before = SyncBatch::syncsDone();
  set.commit();
  EXPECT_GE(SyncBatch::syncsDone() - before, 2) << "the set's file and folder, at its commit";
  EXPECT_EQ(read(dir_ / "alum.dbf"), "new rows");
}
