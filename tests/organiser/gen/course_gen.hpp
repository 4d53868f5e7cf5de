// Random courses in the input format of organiser-run, for the property test
// and the benchmark. Everything is derived from a seed with our own generator
// so that a failing seed gives the same course on every compiler and machine.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace orgtest {

using json = nlohmann::json;

// Small deterministic generator (splitmix64); the standard distributions are
// implementation-defined, which would make seeds differ between gcc and clang.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // Uniform in [0, n); 0 when n <= 0.
    int below(int n);
    // True with probability percent / 100.
    bool chance(int percent) { return below(100) < percent; }

private:
    std::uint64_t state_;
};

struct CourseShape {
    int students = 60;
    int groups = 2;
    int blocks = 2;             // option blocks of counted subjects
    bool try_optimal = false;
    bool separate_options = false;
    int group_alphabet = 0;     // 0 "A,B,C ...", 1 "1,2,3 ...", 2 "a,b,c ..."
    int division_alphabet = 2;
    int connection_alphabet = 2;
    // Percentage of groups and subjects that get an own limit (NMAXAL).
    int own_limit_percent = 15;
    // A teacher for every division and some room above the ideal sizes, as a
    // school plans it: runs then place (nearly) every student.
    bool roomy = false;
    // Subject codes and some option letters with accents and letters of
    // Windows-1252 beyond Latin-1 ("ÉBÑC", "ŠD", option "Ñ" beside "ñ"), and
    // the membership lists partly in lower case. Drawn apart from the rest, so
    // that a course without it stays what it always was.
    bool accented = false;
};

// A shape drawn from the seed: small courses (up to max_students) with 1 to
// max_groups groups and 1 to 3 blocks, random options and alphabets.
CourseShape random_shape(std::uint64_t seed, int max_students, int max_groups);

// A course for a full run ("todos"): no placed rows, every student in type_rows.
json generate_course(std::uint64_t seed, const CourseShape& shape);

// The input of a regeneration after a run: the first run's tipgrup rows become
// placed_rows and its unplaced tipos rows type_rows; some placed students are
// taken out of their groups again, a few new students are added, and for "uno"
// some type rows are selected. mode is "nocol" or "uno".
json regeneration_input(const json& first_input, const json& first_output, std::uint64_t seed,
                        const std::string& mode);

// The three numbering alphabets, by radio item.
const std::string& alphabet(int item);

}  // namespace orgtest
