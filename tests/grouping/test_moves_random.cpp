// Random sequences of moves, good and bad, on generated courses: no move
// loses or doubles a student. The sum of NALUM over tipos2 and tipgrup2
// stays what the recount counted, no count goes below 0, every N stays
// unique, and the assignment places exactly as many students as the group
// types hold. MOVES_RANDOM_SEEDS and MOVES_RANDOM_STEPS lengthen the search.
#include <cstdlib>
#include <random>
#include <set>

#include "logic_fixture.hpp"
#include "grouping/moves.hpp"

namespace tarvel::grouping::test {
namespace {

int envOr(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}

class MovesRandomTest : public TypesFixture {
 protected:
  int sum(const char* table) {
    int s = 0;
    for (const auto& r : rows(table, {"NALUM"})) {
      const int n = std::stoi(r[0]);
      EXPECT_GE(n, 0) << table;
      s += n;
    }
    return s;
  }
  std::vector<int> ns(const char* table) {
    std::vector<int> out;
    for (const auto& r : rows(table, {"N"})) out.push_back(std::stoi(r[0]));
    return out;
  }
  // Students of a group with the empty code cannot be told from students
  // without a group; both sides leave them out.
  int inNamedGroups() {
    int s = 0;
    for (const auto& r : rows("tipgrup2", {"NALUM", "GRUPO"}))
      if (!r[1].empty()) s += std::stoi(r[0]);
    return s;
  }
  int placedStudents() {
    int n = 0;
    for (const auto& r : rows("alum", {"GRUPO", "TNC"}))
      if (r[1] == "C1" && !r[0].empty()) ++n;
    return n;
  }
};

TEST_F(MovesRandomTest, TheStudentsAreAllThereAfterEveryMove) {
  const int seeds = envOr("MOVES_RANDOM_SEEDS", 3);
  const int steps = envOr("MOVES_RANDOM_STEPS", 40);
  // Accented codes and option letters among the plain ones. Each code has
  // one spelling: the recount ignores letter case where the assignment
  // compares exactly, so "ŠAL" beside "šal" would leave students out by
  // design.
  const std::vector<std::string> pool = {"MAT", "LEN", "ING", "FRÁ", "ÉTIC", "MÚS", "ŠAL", "ŒUVÑ"};
  const std::vector<std::string> groups = {"A", "B", "a", "", "C ", "ABC", "B", "Ñ", "ÑÉÚ"};
  for (int seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TearDown();
    SetUp();
    std::mt19937 rng(static_cast<unsigned>(seed));
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    json alum = json::array();
    const int students = 40 + pick(40);
    for (int i = 0; i < students; ++i) {
      std::vector<std::string> codes = {"MAT", "LEN"};
      for (int k = 0; k < 3; ++k) {
        const std::string& c = pool[static_cast<std::size_t>(2 + pick(6))];
        if (std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
      }
      std::shuffle(codes.begin(), codes.end(), rng);
      const int option = pick(4);
      alum.push_back(student(option == 0 ? "B" : option == 1 ? "Ñ" : "A", pick(5) == 0, codes));
    }
    alum.push_back(student("A", false, {"MAT"}, false, "C2"));
    json asigcur = json::array();
    for (const auto& c : pool) asigcur.push_back(subject(c, 3, pick(4) != 0, pick(2)));
    build({{"alum", alum}, {"asigcur", asigcur}});
    L().LoadWorkingCopies();
    L().RecountTypes([] { return RecountAnswer::Yes; });
    L().RefreshChain();
    const int total = sum("tipos2");
    ASSERT_EQ(total, students);

    for (int step = 0; step < steps; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const bool up = pick(2) == 1 && !ns("tipgrup2").empty();
      const std::vector<int> candidates = ns(up ? "tipgrup2" : "tipos2");
      std::optional<FocusedLine> focused;
      const int which = pick(16);
      if (which == 0) {
        focused.reset();
      } else if (which == 1 || candidates.empty()) {
        focused = FocusedLine{99999, pick(2) == 1, {}, {}, {}};
      } else {
        focused = FocusedLine{candidates[static_cast<std::size_t>(pick(int(candidates.size())))], pick(3) == 0,
                              {}, {}, {}};
      }
      MoveDialog dialog = [&](const MoveRequest& r) {
        MoveAnswer a;
        const int kind = pick(10);
        // The edges of the range often: all, all but one, one, and beyond.
        switch (kind) {
          case 0: a.count = 0; break;
          case 1: a.count = r.offered + 1; break;
          case 2: a.count = -1; break;
          case 4: a.count = r.offered; break;
          case 5: a.count = r.offered - 1; break;
          case 6: a.count = 1; break;
          default: a.count = 1 + pick(std::max(1, r.offered)); break;
        }
        a.group = groups[static_cast<std::size_t>(pick(int(groups.size())))];
        a.ok = kind != 3 && checkMoveAnswer(r, a.count, a.group, {}, [&](const std::string&) { return pick(2) == 0; });
        return a;
      };
      if (up)
        BArribaClick(L(), focused, dialog);
      else
        BAbajoClick(L(), focused, dialog);

      ASSERT_EQ(sum("tipos2") + sum("tipgrup2"), total);
      for (const char* t : {"tipos2", "tipgrup2"}) {
        const auto all = ns(t);
        ASSERT_EQ(std::set<int>(all.begin(), all.end()).size(), all.size()) << t;
      }
      ASSERT_EQ(placedStudents(), inNamedGroups());
    }
  }
}

}  // namespace
}  // namespace tarvel::grouping::test
