// The write-aside unit on a failing disk and under kills: a set of files
// and a whole folder are the old ones or the complete new ones after any
// single failing call, any failing call from some point on, and a kill
// before any call (once the next start has cleared the leftovers).
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/aside.hpp"
#include "sweep.hpp"

namespace fs = std::filesystem;

namespace tarvel::files {
namespace {

using Contents = std::map<std::string, std::string>;

Contents contents(const fs::path& folder) {
  Contents out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    std::ifstream in(e.path(), std::ios::binary);
    out[fs::relative(e.path(), folder).string()] = e.is_directory() ? "/" : std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

bool anyHidden(const Contents& c) {
  for (const auto& [name, bytes] : c)
    if (name.find(".tarvel-") != std::string::npos) return true;
  return false;
}

class AsideFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fault::scratchFolder("tarvel_aside_faults");
    fs::remove_all(root_);
    fs::create_directories(root_ / "work" / "datos" / "notas");
    std::ofstream(root_ / "work" / "datos" / "A.DBF") << "old table";
    std::ofstream(root_ / "work" / "datos" / "otro.txt") << "stays";
    std::ofstream(root_ / "work" / "datos" / "notas" / "n1") << "note";
    std::ofstream(root_ / "source.dbf") << "new table, longer than the old one";
    fs::copy(root_ / "work", root_ / "old", fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(root_); }
  void reset() {
    fs::remove_all(root_ / "work");
    fs::copy(root_ / "old", root_ / "work", fs::copy_options::recursive);
  }
  // Judges a run, after clearing what it left as the next start would.
  void judge(const fault::Outcome& r, const Contents& oldState, const Contents& newState) {
    const Contents left = contents(root_ / "work");
    if (r.status == 0 && r.fault.op != "unlink") EXPECT_FALSE(anyHidden(left)) << ::testing::PrintToString(left);
    // A failure whose message does not say that something was left
    // elsewhere must leave nothing hidden behind.
    // (Unless removals are what fails: then leftovers stay, hidden, for the
    // next start.)
    if (r.status == 2 && r.fault.op != "unlink" && r.message.find("próxima vez") == std::string::npos &&
        r.message.find("no ha confirmado") == std::string::npos)
      EXPECT_FALSE(anyHidden(left)) << ::testing::PrintToString(left);
    clearLeftoversBelow(root_ / "work");
    const Contents now = contents(root_ / "work");
    if (r.status == 0) {
      EXPECT_EQ(now, newState);
    } else if (r.status == 2 && r.message.find("no ha confirmado") == std::string::npos) {
      EXPECT_EQ(now, oldState);
    } else {
      EXPECT_TRUE(now == oldState || now == newState) << ::testing::PrintToString(now);
    }
  }
  fs::path root_;
};

TEST_F(AsideFaultTest, ASetIsOldOrWholeAfterAnyFailureOrKill) {
  const fault::Command cmd{{TARVEL_ASIDE_CHILD, "set", (root_ / "work" / "datos").string(), (root_ / "source.dbf").string()}};
  const Contents oldState = contents(root_ / "old");
  Contents newState = oldState;
  newState["datos/A.DBF"] = "new table, longer than the old one";
  newState["datos/nuevo.txt"] = "nuevo\n";
  const auto check = [&](const fault::Outcome& r) { judge(r, oldState, newState); };
  fault::sweep(cmd, root_ / "work", check, [&] { reset(); });
  fault::killSweep(cmd, root_ / "work", {"rename", "fsync", "write", "unlink"},
                   [&](const fault::Outcome& r) { judge(r, oldState, newState); }, [&] { reset(); });
}

TEST_F(AsideFaultTest, AFolderIsOldOrWholeAfterAnyFailureOrKillWithOrWithoutTheSwap) {
  const fault::Command cmd{
      {TARVEL_ASIDE_CHILD, "folder", (root_ / "work" / "datos").string(), (root_ / "source.dbf").string()}};
  const Contents oldState = contents(root_ / "old");
  Contents newState = oldState;
  newState.erase("datos/A.DBF");
  newState["datos/a.dbf"] = "new table, longer than the old one";
  const auto check = [&](const fault::Outcome& r) { judge(r, oldState, newState); };
  for (const bool noExchange : {false, true}) {
    SCOPED_TRACE(noExchange ? "two renames" : "one swap");
    fault::SweepOptions options;
    options.noExchange = noExchange;
    fault::sweep(cmd, root_ / "work", check, [&] { reset(); }, options);
    fault::killSweep(cmd, root_ / "work", {"rename", "fsync", "write", "unlink"}, check, [&] { reset(); },
                     noExchange);
  }
}

}  // namespace
}  // namespace tarvel::files
