// The fault library fails exactly the calls it is told to, on the folder it
// is told of, and says what it counted: the sweeps of the safety tests rest
// on it.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "sweep.hpp"

namespace fs = std::filesystem;

namespace tarvel::fault {
namespace {

// Every test gets a fresh root in the temporary folder, named by pid, with an "in" folder the
// library watches and an "out" folder it must leave alone.
class FaultInjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tarvel-fault-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "in");
    fs::create_directories(root_ / "out");
  }
  void TearDown() override { fs::remove_all(root_); }
  // Runs the probe on both folders, with the fault aimed only at "in".
  Outcome probe(const Fault& f, bool noExchange = false) {
    return runUnder({{TARVEL_FAULT_PROBE, (root_ / "in").string(), (root_ / "out").string()}, {}, {}}, root_ / "in", f,
                    noExchange);
  }
  fs::path root_;
};

TEST_F(FaultInjectTest, FailsTheCallsItIsToldOfUnderItsFolderOnly) {
  struct Case {
    const char* op;
    long after;
    bool only;
    const char* fails;  // which of the three calls fail
  };
  // Each `fails` string marks calls 1 to 3; e.g. write from 2 fails calls 2 and 3 ("011"), and
  // write from 4 fails none, though all three are still counted.
  const Case cases[] = {
      {"write", 2, false, "011"}, {"write", 2, true, "010"},   {"fsync", 1, false, "111"}, {"fsync", 3, true, "001"},
      {"rename", 1, true, "100"}, {"rename", 3, false, "001"}, {"close", 2, true, "010"},  {"close", 1, false, "111"},
      {"unlink", 1, true, "100"}, {"unlink", 2, true, "010"},  {"unlink", 3, true, "001"}, {"write", 4, false, "000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.after) + (c.only ? " only" : " on"));
    const Outcome r = probe({c.op, c.after, c.only});
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_TRUE(r.libraryReported);
    // The probe makes exactly three calls of each kind in "in"; for unlink these are unlink, rmdir
    // and remove.
    EXPECT_EQ(r.counted, 3);
    std::string seen;
    for (int k = 1; k <= 3; ++k) {
      const std::string call = std::string(c.op) + " " + std::to_string(k);
      // The probe prints the "out-" lines first, so each "in" line follows a newline; the leading
      // "\n" keeps "out-write 1 failed" from matching "write 1 failed".
      seen += r.message.find("\n" + call + " failed") != std::string::npos ? '1' : '0';
    }
    EXPECT_EQ(seen, c.fails);
    EXPECT_EQ(r.failed, std::count(seen.begin(), seen.end(), '1'));
    EXPECT_EQ(r.message.find("out-" + std::string(c.op) + " 1 failed"), std::string::npos) << "a call outside the folder failed";
  }
}

TEST_F(FaultInjectTest, CanTakeAwayTheSwapOfTwoEntries) {
  // An empty fault still preloads the library: the swap works unless noExchange takes it away.
  EXPECT_NE(probe({}).message.find("exchange ok"), std::string::npos);
  EXPECT_NE(probe({}, true).message.find("exchange failed"), std::string::npos);
}

}  // namespace
}  // namespace tarvel::fault
