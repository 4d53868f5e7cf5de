// Random courses through organiser-run: a full run, then a regeneration of the
// result, each checked by the independent checker. The seeds are fixed, so a
// failure repeats; the input of a failing run is written next to the test
// binary's working directory as failing-<seed>-<mode>.json.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "course_gen.hpp"
#include "result_check.hpp"
#include "tool_runner.hpp"

#ifndef ORGANISER_RUN
#error "ORGANISER_RUN must name the organiser-run executable"
#endif
#ifndef ORGANISER_CASES
#error "ORGANISER_CASES must name the folder of saved cases"
#endif

namespace orgtest {
namespace {

// Courses of up to 120 students in up to 6 groups keep the whole property
// test within about a minute in the sanitizer build. For a longer hunt by
// hand, ORGANISER_PROPERTY_SEEDS, ORGANISER_PROPERTY_STUDENTS and
// ORGANISER_PROPERTY_GROUPS raise the number of courses and their size.
int setting(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::max(1, std::atoi(v)) : fallback;
}

const int kMaxStudents = setting("ORGANISER_PROPERTY_STUDENTS", 120);
const int kMaxGroups = setting("ORGANISER_PROPERTY_GROUPS", 6);
constexpr std::uint64_t kFirstSeed = 1;
const std::uint64_t kSeeds = static_cast<std::uint64_t>(setting("ORGANISER_PROPERTY_SEEDS", 60));

std::string joined(const std::vector<std::string>& errors)
{
    std::string s;
    for (const auto& e : errors)
        s += "\n  " + e;
    return s;
}

void keep_failing_input(const json& in, std::uint64_t seed, const std::string& mode)
{
    std::ofstream("failing-" + std::to_string(seed) + "-" + mode + ".json") << in.dump(1) << "\n";
}

// Runs one input and checks the answer; false when the run could not be
// checked at all (no answer) or broke a rule.
bool run_and_check(const json& in, std::uint64_t seed, const std::string& mode, json& answer)
{
    ToolResult r = run_tool(ORGANISER_RUN, in);
    if (r.exit_code != 0 || r.json.is_null()) {
        keep_failing_input(in, seed, mode);
        ADD_FAILURE() << mode << ": organiser-run exited with " << r.exit_code << ", printed:\n"
                      << r.output.substr(0, 2000);
        return false;
    }
    answer = r.json;
    auto errors = check_result(in, answer);
    if (!errors.empty()) {
        keep_failing_input(in, seed, mode);
        ADD_FAILURE() << mode << " run broke " << errors.size() << " rules:" << joined(errors);
        return false;
    }
    return true;
}

class OrganiserProperty : public testing::TestWithParam<std::uint64_t> {};

TEST_P(OrganiserProperty, FullRunThenRegeneration)
{
    const std::uint64_t seed = GetParam();
    CourseShape shape = random_shape(seed, kMaxStudents, kMaxGroups);
    // Every fourth course with accented codes and option letters.
    shape.accented = seed % 4 == 2;
    json first = generate_course(seed, shape);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + std::to_string(shape.students) + " students, " +
                 std::to_string(shape.groups) + " groups, " + std::to_string(shape.blocks) + " blocks" +
                 (shape.accented ? ", accented codes" : ""));

    json answer;
    if (!run_and_check(first, seed, "todos", answer))
        return;
    ASSERT_TRUE(answer["ran"].get<bool>()) << answer.dump();

    const std::string mode = seed % 3 == 0 ? "uno" : "nocol";
    json second = regeneration_input(first, answer, seed, mode);
    json second_answer;
    if (!run_and_check(second, seed, mode, second_answer))
        return;
    EXPECT_TRUE(second_answer["ran"].get<bool>()) << second_answer.dump();
}

INSTANTIATE_TEST_SUITE_P(Seeds, OrganiserProperty, testing::Range(kFirstSeed, kFirstSeed + kSeeds));

// Small courses kept from failures found here (gen/cases/README.md says what
// each one shows): each must give a result that breaks no rule.
std::vector<std::string> saved_cases()
{
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(ORGANISER_CASES))
        if (f.path().extension() == ".json")
            names.push_back(f.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class OrganiserSavedCase : public testing::TestWithParam<std::string> {};

TEST_P(OrganiserSavedCase, BreaksNoRule)
{
    std::ifstream f(std::string(ORGANISER_CASES) + "/" + GetParam() + ".json");
    json in = json::parse(f);
    ToolResult r = run_tool(ORGANISER_RUN, in);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    ASSERT_FALSE(r.json.is_null()) << r.output;
    auto errors = check_result(in, r.json);
    EXPECT_TRUE(errors.empty()) << "broke:" << joined(errors);
}

INSTANTIATE_TEST_SUITE_P(Cases, OrganiserSavedCase, testing::ValuesIn(saved_cases()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

}  // namespace
}  // namespace orgtest
